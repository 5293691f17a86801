// The names source files declare, language by language: a table of small
// sources and the names each must give (and, where it matters, must not).

#include "workspace/source_names.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace px {
namespace {

// The last extension decides and folders are ignored: build.gradle.kts is Kotlin, a/b/x.hpp counts
// as C. Rakefile is known by its whole name. A leading dot does not start an extension, and a bare
// "py" is not one, so both give kNone.
TEST(SourceNames, LanguageFromTheFileName) {
  struct Case {
    const char* name;
    SourceLanguage expected;
  };
  const Case cases[] = {
      {"main.py", SourceLanguage::kPython},       {"src/App.tsx", SourceLanguage::kJavaScript},
      {"index.mjs", SourceLanguage::kJavaScript}, {"server.go", SourceLanguage::kGo},
      {"lib.rs", SourceLanguage::kRust},          {"Main.java", SourceLanguage::kJava},
      {"build.gradle.kts", SourceLanguage::kKotlin}, {"a/b/x.hpp", SourceLanguage::kC},
      {"Program.cs", SourceLanguage::kCSharp},    {"Rakefile", SourceLanguage::kRuby},
      {"index.php", SourceLanguage::kPhp},        {"run.sh", SourceLanguage::kShell},
      {"README.md", SourceLanguage::kNone},       {".bashrc", SourceLanguage::kNone},
      {"Makefile", SourceLanguage::kNone},        {"py", SourceLanguage::kNone},
  };
  for (const Case& c : cases) EXPECT_EQ(sourceLanguageOf(c.name), c.expected) << c.name;
}

TEST(SourceNames, DeclarationsOfEachLanguage) {
  struct Case {
    const char* what;
    SourceLanguage language;
    const char* text;
    std::vector<std::string> expected;  // in order
  };
  using L = SourceLanguage;
  // What a source must not give matters as much. Python's indented local is left out, while Go's
  // count := 0 and Rust's let are given. Parameters count where a type stands before the name, as
  // in the Java, C and C# sources, but not in the JavaScript, Go or PHP ones. A renamed JavaScript
  // binding gives alias, not name, and "if (url) {" is not taken for a method. Declarations inside
  // strings, templates and comments give nothing.
  const Case cases[] = {
      {"python", L::kPython,
       "import os\nMAX_RETRIES = 3\nclass RetryPolicy(Base):\n    def parse_retry_header(self, v):\n"
       "        local = v == 2\n        return v\nasync def fetch_all(): pass\ntimeout: int = 5\n",
       {"MAX_RETRIES", "RetryPolicy", "parse_retry_header", "fetch_all", "timeout"}},
      {"python strings and comments", L::kPython,
       "# def commented(): pass\nlabel = 'def quoted(): pass'\n\"\"\"\ndef docstring(): pass\n\"\"\"\n",
       {"label"}},
      {"javascript", L::kJavaScript,
       "export async function fetchAvatarUrl(id) {}\nconst API_ROOT = '/api';\nlet { userId, name: alias } = x;\n"
       "class UserProfileService extends Base {\n  loadAvatar(url) {\n    if (url) { return this.get(url); }\n  }\n}\n"
       "// function commentedOut() {}\nconst banner = `function inTemplate() {}`;\n",
       {"fetchAvatarUrl", "API_ROOT", "userId", "alias", "UserProfileService", "loadAvatar", "banner"}},
      {"typescript", L::kJavaScript,
       "interface AvatarProps { size: number }\ntype UserId = string;\nenum Color { Red }\n"
       "function* walkTree() {}\nnamespace Shapes {}\n",
       {"AvatarProps", "UserId", "Color", "walkTree", "Shapes"}},
      {"go", L::kGo,
       "package main\nfunc (s *Server) HandleRequest(w http.ResponseWriter) {\n  count := 0\n}\n"
       "type Config struct {}\nconst (\n  DefaultPort = 8080\n  maxConns = 10\n)\nvar logger = x\n"
       "raw := `func rawString() {}`\n",
       {"HandleRequest", "count", "Config", "DefaultPort", "maxConns", "logger", "raw"}},
      {"rust", L::kRust,
       "pub fn parse_header<'a>(x: &'a str) -> u8 { let mut total = 0; }\nstruct TokenStream;\n"
       "enum Mode { A }\ntrait Visitor {}\nconst MAX_DEPTH: usize = 4;\nmod parser;\nlet initial = 'x';\n",
       {"parse_header", "total", "TokenStream", "Mode", "Visitor", "MAX_DEPTH", "parser", "initial"}},
      {"java", L::kJava,
       "public class OrderService {\n  private static final int MAX_ITEMS = 5;\n"
       "  public List<Order> findOrders(String customerId) {\n    return repository.lookup(customerId);\n  }\n}\n",
       {"OrderService", "MAX_ITEMS", "findOrders", "customerId"}},
      {"kotlin", L::kKotlin,
       "data class UserRecord(val id: Int)\nfun String.toSlug(): String = x\nobject Registry\n"
       "private val cacheSize = 3\nfun <T> firstOf(xs: List<T>) = xs[0]\n",
       {"UserRecord", "id", "toSlug", "Registry", "cacheSize", "firstOf"}},
      {"c and c++", L::kC,
       "#define BUFFER_SIZE 64\nnamespace px {\nstruct AudioBuffer { int frameCount; };\n"
       "static Status readHeader(const char* path, size_t* outSize);\nclass Decoder;\n"
       "std::vector<int> sampleRates = {};\nint main() { return compute(1); }\n}\n",
       {"BUFFER_SIZE", "px", "AudioBuffer", "frameCount", "readHeader", "path", "outSize", "Decoder",
        "sampleRates", "main"}},
      {"c#", L::kCSharp,
       "namespace Shop.Orders {\n public record Invoice(int Id);\n public interface IPayment {}\n"
       " public async Task<int> ChargeCard(decimal amount) { return 0; }\n}\n",
       {"Shop", "Invoice", "Id", "IPayment", "ChargeCard", "amount"}},
      {"ruby", L::kRuby,
       "module Billing\n  DEFAULT_RATE = 3\n  class InvoiceMailer\n    def self.deliver_now(x)\n    end\n"
       "    def format_total; end\n  end\nend\n",
       {"Billing", "DEFAULT_RATE", "InvoiceMailer", "deliver_now", "format_total"}},
      {"php", L::kPhp,
       "<?php\nclass CartController {\n  const MAX_ITEMS = 3;\n  public function addItem($item) {}\n}\n"
       "$totalPrice = 0;\ntrait Loggable {}\n# function commented() {}\n",
       {"CartController", "MAX_ITEMS", "addItem", "totalPrice", "Loggable"}},
      {"shell", L::kShell,
       "#!/bin/sh\nBUILD_DIR=out\nexport CC=clang\nrun_tests() {\n  local count=0\n}\nfunction deploy_site {\n}\n"
       "echo \"$#\" # comment\n",
       {"BUILD_DIR", "CC", "run_tests", "count", "deploy_site"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The whole list must match, so a call mistaken for a declaration fails too, such as compute
    // in "return compute(1)" or lookup in the Java source.
    EXPECT_EQ(declaredNames(c.text, c.language), c.expected);
  }
}

TEST(SourceNames, BoundedAndSafeOnAnyText) {
  std::string many;
  for (int i = 0; i < 100; ++i) many += "def f" + std::to_string(i) + "(): pass\n";
  // The third argument caps the list: 100 functions are there to find and 10 come back.
  EXPECT_EQ(declaredNames(many, SourceLanguage::kPython, 10).size(), 10u);
  // Without a language there are no rules to apply, so the same text gives nothing.
  EXPECT_TRUE(declaredNames(many, SourceLanguage::kNone).empty());
  // Brackets that never close: each is looked into a bounded way, so this
  // takes as long as its length says, not its square.
  std::string open;
  // Each repeat is 17 characters with three openers, so the text has 1.7 million characters and
  // 300,000 openers. Scanning from each opener to the end would take over 200 billion steps.
  for (int i = 0; i < 100000; ++i) open += "f( const ( let { ";
  for (SourceLanguage language : {SourceLanguage::kJavaScript, SourceLanguage::kGo, SourceLanguage::kKotlin}) {
    // No cap is passed, so this holds the default to at most 4096 names. Which names such text
    // gives is left open.
    EXPECT_LE(declaredNames(open, language).size(), 4096u);
  }
  // Unterminated strings and comments end with the text.
  for (const char* text : {"\"", "/*", "'''", "`", "def", "class ", "func (", "const {", "#define"}) {
    // Each fragment goes through each of these languages, also where it opens nothing, such as a
    // backquote in Python. A keyword at the very end of the text has no name after it, so reading
    // must stop there and give an empty list.
    for (SourceLanguage language : {SourceLanguage::kPython, SourceLanguage::kJavaScript, SourceLanguage::kGo,
                                    SourceLanguage::kC, SourceLanguage::kRust, SourceLanguage::kShell}) {
      EXPECT_TRUE(declaredNames(text, language).empty()) << text;
    }
  }
}

}  // namespace
}  // namespace px
