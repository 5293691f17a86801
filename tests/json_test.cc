// Tests of the JSON writer: exact compact output, escaping, UTF-8 and the
// refusal of text that is not UTF-8.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "platform/json.h"

namespace px {
namespace {

// Expected is compared byte for byte with the writer's output, so each row pins key order and
// spacing as well as the escapes.
struct JsonCase {
  const char* name;
  JsonObject object;
  std::string expected;
};

// In the row on key order, sorting would give a, text, type, so storage that sorts its keys would
// fail it.
TEST(Json, SerializesCompactlyWithEscapes) {
  // The control character row passes a length of 5 because the literal would otherwise end at its
  // NUL. The literals split before "b" keep that letter from being read as one more hex digit of
  // \xA8.
  const std::vector<JsonCase> cases = {
      {"ready event", {{"type", "ready"}}, R"({"type":"ready"})"},
      {"keys keep their order",
       {{"type", "partial"}, {"text", "hi"}, {"a", "b"}},
       R"({"type":"partial","text":"hi","a":"b"})"},
      {"empty object", {}, "{}"},
      {"empty text", {{"text", ""}}, R"({"text":""})"},
      {"quotation mark", {{"text", "say \"over\""}}, R"({"text":"say \"over\""})"},
      {"backslash", {{"text", "a\\b"}}, R"({"text":"a\\b"})"},
      {"line breaks stay on one line", {{"text", "one\ntwo\r\n"}}, R"({"text":"one\ntwo\r\n"})"},
      {"tab", {{"text", "a\tb"}}, R"({"text":"a\tb"})"},
      {"other control characters",
       {{"text", std::string("\x01\x1F\b\f\0", 5)}},
       R"({"text":"\u0001\u001f\b\f\u0000"})"},
      {"slash and delete as they are", {{"text", "a/b\x7F"}}, "{\"text\":\"a/b\x7F\"}"},
      {"non-ascii as utf-8", {{"text", "caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80"}},
       "{\"text\":\"caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80\"}"},
      {"line separator as utf-8", {{"text", "a\xE2\x80\xA8" "b"}}, "{\"text\":\"a\xE2\x80\xA8" "b\"}"},
      {"escaped key", {{"k\"ey", "v"}}, R"({"k\"ey":"v"})"},
  };
  for (const JsonCase& c : cases) {
    SCOPED_TRACE(c.name);
    const StatusOr<std::string> got = serializeJson(c.object);
    ASSERT_TRUE(got.ok()) << got.status().message();
    EXPECT_EQ(*got, c.expected);
  }
}

// Bad bytes in a key or a value fail the whole call, even after a good pair, so a caller gets no
// half-written line.
TEST(Json, InvalidUtf8IsAnError) {
  // "\xE2\x82" is a three-byte sequence without its last byte, "\xC0\xAF" spells a slash in two
  // bytes, and "\xED\xA0\x80" would be the surrogate U+D800.
  const std::vector<std::pair<const char*, JsonObject>> cases = {
      {"bad byte in value", {{"text", "a\xFF"}}},
      {"cut sequence in value", {{"text", "\xE2\x82"}}},
      {"overlong in value", {{"text", "\xC0\xAF"}}},
      {"surrogate in value", {{"text", "\xED\xA0\x80"}}},
      {"bad byte in key", {{"t\x80", "x"}}},
      {"bad pair after a good one", {{"type", "partial"}, {"text", "\xFE"}}},
  };
  for (const auto& [name, object] : cases) {
    SCOPED_TRACE(name);
    const StatusOr<std::string> got = serializeJson(object);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.status().message(), "The event could not be written: a text is not valid UTF-8.");
  }
}

// Every character from U+0000 to U+00FF and a few beyond survive a round
// trip through a JSON reader, and the line never holds a raw control byte.
TEST(Json, RoundTripsEveryLowCharacter) {
  std::string text;
  for (int c = 0; c < 0x80; ++c) text += static_cast<char>(c);
  // From U+0080 on a character takes two bytes: U+00E9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 =
  // 0xA9.
  for (int c = 0x80; c < 0x100; ++c) {
    text += static_cast<char>(0xC0 | (c >> 6));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
  // U+2028, U+2029, U+FEFF and U+10FFFF, the last being the highest code point there is.
  text += "\xE2\x80\xA8\xE2\x80\xA9\xEF\xBB\xBF\xF4\x8F\xBF\xBF";
  const StatusOr<std::string> line = serializeJson({{"type", "final"}, {"text", text}});
  ASSERT_TRUE(line.ok());
  // The loop variable is unsigned because bytes from 0x80 up would be negative in a signed char
  // and fail the comparison.
  for (unsigned char c : *line) EXPECT_GE(c, 0x20) << "raw control byte in the line";
  const nlohmann::json parsed = nlohmann::json::parse(*line);
  EXPECT_EQ(parsed.at("type"), "final");
  EXPECT_EQ(parsed.at("text").get<std::string>(), text);
}

}  // namespace
}  // namespace px
