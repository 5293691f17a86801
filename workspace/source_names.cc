/*
 * Finds the names a text declares by matching patterns of tokens, without a grammar.
 * declaredNames() turns the text into a flat list of tokens, leaving out comments and the contents
 * of strings. A Collector then walks the list in order: at a name token it either follows an
 * introducing word such as "def" to what it declares, or tests the neighbouring tokens against the
 * forms of the language. Word lists per language steer both. Tokens are views into the caller's
 * text and the Collector refers to the token list, so both must outlive the walk; the names
 * returned are copies.
 */
#include "workspace/source_names.h"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace px {
namespace {

// A kName is a run of name characters, numbers included; a kPunct is a single byte, so "==" is two
// tokens and ":=" is a ":" and a "=". The rules in Collector look one token further for that
// reason. `text` points into the source text, except for the mark that stands for a string, which
// is a literal.
struct Token {
  enum class Kind { kName, kPunct } kind;
  std::string_view text;
  bool lineStart;  // the first token of its line
  bool firstColumn = false;  // and at the very start of it
};

// The lexical differences tokenize() cares about. Each flag is off unless syntaxOf() turns it on.
// Plain " and ' strings have no flag, because they are read in every language.
struct Syntax {
  bool slashComments = false;  // // and /* */
  bool hashComments = false;   // # to the end of the line
  bool backquoteStrings = false;
  bool tripleQuotes = false;
  bool dollarInNames = false;
  bool rustLifetimes = false;
};

Syntax syntaxOf(SourceLanguage language) {
  Syntax s;
  switch (language) {
    case SourceLanguage::kPython:
      s.hashComments = s.tripleQuotes = true;
      break;
    case SourceLanguage::kJavaScript:
      s.slashComments = s.backquoteStrings = s.dollarInNames = true;
      break;
    case SourceLanguage::kGo:
      s.slashComments = s.backquoteStrings = true;
      break;
    case SourceLanguage::kRust:
      s.slashComments = s.rustLifetimes = true;
      break;
    case SourceLanguage::kKotlin:
      s.slashComments = s.tripleQuotes = true;
      break;
    case SourceLanguage::kJava:
    case SourceLanguage::kC:
    case SourceLanguage::kCSharp:
      s.slashComments = true;
      break;
    case SourceLanguage::kRuby:
    case SourceLanguage::kShell:
      s.hashComments = true;
      break;
    case SourceLanguage::kPhp:
      s.slashComments = s.hashComments = true;
      break;
    case SourceLanguage::kNone:
      break;
  }
  return s;
}

// ASCII only: the bytes of any other character become punctuation tokens and end the name before
// them. Where dollarInNames is off, '$' is a token of its own, which lineRules() looks for in
// front of a PHP variable.
bool isNameStart(char c, const Syntax& s) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (s.dollarInNames && c == '$');
}
bool isNameChar(char c, const Syntax& s) { return isNameStart(c, s) || (c >= '0' && c <= '9'); }

// Skips a quoted string that starts at `i` (the quote); returns the index
// after it. Backslash escapes, except in shell single quotes and Go's raw
// strings. A string never runs past the end of the text.
size_t skipString(std::string_view text, size_t i, char quote, bool escapes) {
  // The character after a backslash is jumped over, so an escaped quote does not end the string. A
  // backslash as the last byte moves j past the end, which just ends the loop, and an unclosed
  // string takes the rest of the text.
  for (size_t j = i + 1; j < text.size(); ++j) {
    if (escapes && text[j] == '\\') {
      ++j;
      continue;
    }
    if (text[j] == quote) return j + 1;
  }
  return text.size();
}

// The C preprocessor's # starts a directive, not a comment; in C the hash
// is a token of its own.
std::vector<Token> tokenize(std::string_view text, SourceLanguage language) {
  const Syntax s = syntaxOf(language);
  std::vector<Token> tokens;
  // Stays true across blanks until a token clears it, so an indented name still counts as the
  // first of its line. Only firstColumn tells it from an unindented one.
  bool lineStart = true;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\n') {
      lineStart = true;
      ++i;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      ++i;
      continue;
    }
    // Stops at the newline, not after it, so that the loop sees the newline and marks the next
    // token as the first of its line.
    if (s.slashComments && c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      while (i < text.size() && text[i] != '\n') ++i;
      continue;
    }
    if (s.slashComments && c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const size_t end = text.find("*/", i + 2);
      i = end == std::string_view::npos ? text.size() : end + 2;
      continue;
    }
    // In the shell, "$#" is the number of arguments and not a comment. The '$' has already become
    // a token by then, which is why lineStart is false at the '#'.
    if (s.hashComments && c == '#' &&
        !(language == SourceLanguage::kShell && !lineStart && i > 0 && text[i - 1] == '$')) {
      while (i < text.size() && text[i] != '\n') ++i;
      continue;
    }
    // Must come before the plain quote test, which would read three quotes as an empty string and
    // a new opening quote, and so let words of the text out as names. Such a string leaves no
    // token behind.
    if (s.tripleQuotes && (c == '"' || c == '\'') && text.substr(i, 3) == std::string(3, c)) {
      const size_t end = text.find(std::string(3, c), i + 3);
      i = end == std::string_view::npos ? text.size() : end + 3;
      continue;
    }
    if (s.rustLifetimes && c == '\'') {
      // 'a' and '\n' are characters; 'a on its own is a lifetime.
      if (i + 2 < text.size() && text[i + 1] != '\\' && text[i + 2] != '\'') {
        // Drops the quote alone; the lifetime's own letters then become a name token. Read as a
        // string, the quote in &'a str would swallow the code up to the next quote.
        ++i;
        continue;
      }
    }
    if (c == '"' || c == '\'' || (s.backquoteStrings && c == '`')) {
      // Where backslash means nothing, '\' is a whole string in the shell; honouring the escape
      // would skip its closing quote and run on into the code.
      const bool escapes = !(language == SourceLanguage::kShell && c == '\'') &&
                           !(language == SourceLanguage::kGo && c == '`');
      const size_t end = skipString(text, i, c, escapes);
      // A string that spans lines ends a line too.
      if (text.substr(i, end - i).find('\n') != std::string_view::npos) lineStart = true;
      // One mark stands for the whole string, so that the names on either side of it do not look
      // adjacent to the rules. No rule tests for this mark.
      tokens.push_back({Token::Kind::kPunct, "\"", false});
      i = end;
      continue;
    }
    // Numbers come out as name tokens too, "0x1F" as one token, and add() refuses them later.
    // firstColumn needs the name to follow a newline directly or to open the text.
    if (isNameStart(c, s) || (c >= '0' && c <= '9')) {
      size_t j = i + 1;
      while (j < text.size() && isNameChar(text[j], s)) ++j;
      tokens.push_back({Token::Kind::kName, text.substr(i, j - i), lineStart,
                        lineStart && (i == 0 || text[i - 1] == '\n')});
      lineStart = false;
      i = j;
      continue;
    }
    tokens.push_back({Token::Kind::kPunct, text.substr(i, 1), lineStart});
    lineStart = false;
    ++i;
  }
  return tokens;
}

using Words = std::unordered_set<std::string_view>;

// These lists do two jobs: add() refuses every word in them as a declared name, and cLikeRule()
// and methodRule() use them to tell statements such as "if (" from declarations. The sets hold
// views of string literals and are built once, on the first call.
const Words& keywordsOf(SourceLanguage language) {
  static const Words python = {"def", "class", "if", "elif", "else", "for", "while", "return", "import",
                               "from", "as", "with", "try", "except", "finally", "raise", "pass",
                               "break", "continue", "lambda", "yield", "global", "nonlocal", "and",
                               "or", "not", "in", "is", "None", "True", "False", "async", "await",
                               "self", "cls", "del", "assert"};
  static const Words javascript = {
      "function", "class", "interface", "type", "enum", "namespace", "const", "let", "var",
      "if", "else", "for", "while", "do", "switch", "case", "default", "return", "new", "delete",
      "typeof", "instanceof", "void", "this", "super", "extends", "implements", "import", "export",
      "from", "as", "async", "await", "yield", "try", "catch", "finally", "throw", "break",
      "continue", "static", "public", "private", "protected", "readonly", "get", "set", "of", "in",
      "true", "false", "null", "undefined", "constructor", "declare", "abstract", "module"};
  static const Words go = {"func", "type", "const", "var", "package", "import", "if", "else", "for",
                           "range", "return", "switch", "case", "default", "go", "defer", "select",
                           "chan", "map", "struct", "interface", "break", "continue", "goto",
                           "fallthrough", "nil", "true", "false", "iota"};
  static const Words rust = {"fn", "struct", "enum", "trait", "type", "const", "static", "mod", "let",
                             "mut", "ref", "impl", "pub", "crate", "use", "self", "Self", "super",
                             "if", "else", "match", "for", "while", "loop", "in", "return", "where",
                             "as", "move", "unsafe", "async", "await", "dyn", "true", "false",
                             "union", "extern", "break", "continue", "macro_rules"};
  // Shared by C, C++, Java, Kotlin and C#, so a word added for one of them is refused as a name in
  // all of them. If the word can also stand right before a declared name, it must be in
  // isTypeKeyword() as well.
  static const Words clike = {
      "class", "struct", "union", "enum", "namespace", "typedef", "using", "template", "typename",
      "interface", "record", "if", "else", "for", "while", "do", "switch", "case", "default",
      "return", "new", "delete", "goto", "break", "continue", "throw", "throws", "try", "catch",
      "finally", "public", "private", "protected", "static", "const", "constexpr", "consteval",
      "constinit", "virtual", "override", "final", "inline", "extern", "volatile", "mutable",
      "explicit", "friend", "operator", "sizeof", "alignof", "decltype", "auto", "register",
      "signed", "unsigned", "void", "int", "char", "short", "long", "float", "double", "bool",
      "this", "true", "false", "nullptr", "NULL", "null", "import", "package", "extends",
      "implements", "abstract", "synchronized", "native", "transient", "instanceof", "var",
      "readonly", "sealed", "partial", "async", "await", "out", "ref", "in", "is", "as", "base",
      "object", "string", "define", "include", "ifdef", "ifndef", "endif", "pragma", "elif",
      "undef", "noexcept", "co_return", "co_await", "co_yield", "static_assert", "typeid",
      "val", "fun", "when", "companion", "data", "open", "lateinit", "internal", "suspend",
      "typealias", "yield", "get", "set", "value", "where", "lock", "fixed", "checked", "event",
      "delegate", "implicit", "params", "foreach", "byte", "sbyte", "uint", "ulong", "ushort",
      "decimal", "boolean", "super", "default", "export", "module", "requires", "concept"};
  static const Words ruby = {"def", "class", "module", "if", "elsif", "else", "unless", "while",
                             "until", "for", "in", "do", "end", "return", "yield", "begin",
                             "rescue", "ensure", "raise", "self", "nil", "true", "false", "and",
                             "or", "not", "then", "case", "when", "super", "require", "attr_reader",
                             "attr_accessor", "attr_writer", "private", "public", "protected"};
  static const Words php = {"function", "class", "interface", "trait", "enum", "const", "namespace",
                            "use", "if", "else", "elseif", "for", "foreach", "while", "do",
                            "switch", "case", "default", "return", "new", "echo", "print",
                            "public", "private", "protected", "static", "abstract", "final",
                            "extends", "implements", "try", "catch", "finally", "throw", "as",
                            "array", "null", "true", "false", "this", "self", "parent", "fn",
                            "match", "readonly", "var", "global", "php"};
  static const Words shell = {"function", "if", "then", "else", "elif", "fi", "for", "while",
                              "until", "do", "done", "case", "esac", "in", "return", "local",
                              "export", "readonly", "declare", "typeset", "echo", "exit", "set",
                              "shift", "unset", "true", "false", "select", "time"};
  static const Words none;
  switch (language) {
    case SourceLanguage::kPython:
      return python;
    case SourceLanguage::kJavaScript:
      return javascript;
    case SourceLanguage::kGo:
      return go;
    case SourceLanguage::kRust:
      return rust;
    case SourceLanguage::kJava:
    case SourceLanguage::kKotlin:
    case SourceLanguage::kC:
    case SourceLanguage::kCSharp:
      return clike;
    case SourceLanguage::kRuby:
      return ruby;
    case SourceLanguage::kPhp:
      return php;
    case SourceLanguage::kShell:
      return shell;
    case SourceLanguage::kNone:
      break;
  }
  return none;
}

// The words after which the next name is declared.
const Words& introducersOf(SourceLanguage language) {
  // run() hands these words to introduced() instead of the other rules. Python, Ruby and the shell
  // put no word before a variable, so their lists have none for it and lineRules() finds the
  // assignments.
  static const Words python = {"def", "class"};
  static const Words javascript = {"function", "class", "interface", "type", "enum",
                                   "namespace", "const", "let", "var"};
  static const Words go = {"func", "type", "const", "var"};
  static const Words rust = {"fn", "struct", "enum", "trait", "type", "const", "static", "mod",
                             "let", "union"};
  // Java's methods and fields have no introducing word; cLikeRule() finds them by the type in
  // front of them.
  static const Words java = {"class", "interface", "enum", "record"};
  static const Words kotlin = {"class", "interface", "enum", "object", "fun", "val", "var",
                               "typealias"};
  static const Words c = {"class", "struct", "union", "enum", "namespace", "define", "concept"};
  static const Words csharp = {"class", "interface", "enum", "struct", "record", "namespace",
                               "delegate"};
  static const Words ruby = {"def", "class", "module"};
  static const Words php = {"function", "class", "interface", "trait", "enum", "const"};
  static const Words shell = {"function"};
  static const Words none;
  switch (language) {
    case SourceLanguage::kPython:
      return python;
    case SourceLanguage::kJavaScript:
      return javascript;
    case SourceLanguage::kGo:
      return go;
    case SourceLanguage::kRust:
      return rust;
    case SourceLanguage::kJava:
      return java;
    case SourceLanguage::kKotlin:
      return kotlin;
    case SourceLanguage::kC:
      return c;
    case SourceLanguage::kCSharp:
      return csharp;
    case SourceLanguage::kRuby:
      return ruby;
    case SourceLanguage::kPhp:
      return php;
    case SourceLanguage::kShell:
      return shell;
    case SourceLanguage::kNone:
      break;
  }
  return none;
}

// Words that may stand between an introducer and its name.
const Words& modifiers() {
  // One list serves all languages. "class" and "struct" are here for "enum class Kind", "mut" for
  // Rust's "let mut count".
  static const Words words = {"mut", "async", "static", "final", "abstract", "sealed", "data",
                              "inner", "open", "private", "public", "protected", "internal",
                              "class", "struct", "inline", "suspend", "override", "readonly",
                              "export", "default", "const", "unsafe", "extern"};
  return words;
}

// The languages that cLikeRule() reads. They are the same ones that get the clike set from
// keywordsOf(), on which that rule depends to tell a type name from a keyword.
bool isCLike(SourceLanguage language) {
  return language == SourceLanguage::kC || language == SourceLanguage::kJava ||
         language == SourceLanguage::kCSharp || language == SourceLanguage::kKotlin;
}

// Walks the tokens and gathers declared names in order. It keeps references to the token list and
// to a static keyword set, so the list must stay alive and unchanged while it works. The rules may
// look at the same token more than once; add() sorts out repeats.
class Collector {
 public:
  // In tokens. It bounds each look ahead whose tokens will be read again later, such as a
  // parameter list.
  static constexpr size_t kLookahead = 256;

  Collector(const std::vector<Token>& tokens, SourceLanguage language, size_t limit)
      : t_(tokens), language_(language), keywords_(keywordsOf(language)), limit_(limit),
        added_(tokens.size(), false) {}

  // Meant to be called once per Collector, since it moves the names out.
  std::vector<std::string> run() {
    const Words& introducers = introducersOf(language_);
    for (size_t i = 0; i < t_.size() && names_.size() < limit_; ++i) {
      if (!isName(i)) continue;
      const std::string_view word = t_[i].text;
      // "Foo.class" in Java is an expression, and a "define" without '#' before it is an ordinary
      // name, so neither introduces anything. At i == 0 the index i - 1 wraps to a huge value,
      // which isPunct() answers with false.
      if (introducers.count(word) != 0 && !(word == "class" && isPunct(i - 1, ".")) &&
          !(word == "define" && !isPunct(i - 1, "#"))) {
        // After a whole block this is the block's last token, and the loop goes on behind it.
        // Otherwise it is i itself, so the tokens after the introducer are still seen by the
        // rules, including a second introducer as in "enum class Kind".
        i = introduced(i);
        continue;
      }
      lineRules(i);
      if (isCLike(language_)) cLikeRule(i);
      if (language_ == SourceLanguage::kJavaScript) methodRule(i);
    }
    return std::move(names_);
  }

 private:
  bool isName(size_t i) const { return i < t_.size() && t_[i].kind == Token::Kind::kName; }
  // Any index may be passed, even one past the end or one wrapped below zero: it is simply no
  // match. The rules rely on this and look at i + 3 or i - 1 without checks of their own.
  bool isPunct(size_t i, std::string_view p) const {
    return i < t_.size() && t_[i].kind == Token::Kind::kPunct && t_[i].text == p;
  }

  // Every name goes through here, whichever rule found it, so a rule may pass a token that is no
  // name at all. Names of one character, keywords and runs without a letter, such as "__", are
  // dropped.
  void add(size_t i) {
    if (!isName(i) || added_[i]) return;
    const std::string_view name = t_[i].text;
    if (name.size() < 2 || keywords_.count(name) != 0) return;
    if (!std::any_of(name.begin(), name.end(), [](char c) {
          return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        })) {
      return;
    }
    // "0x1F" has letters and passes the test above, so numbers have to be caught by their first
    // digit.
    if (name.front() >= '0' && name.front() <= '9') return;
    added_[i] = true;
    // run() checks the limit only between tokens, while one block of declarations can add many
    // names, so it is held here too.
    if (names_.size() < limit_) names_.emplace_back(name);
  }

  // The index after the bracket that closes the one at `i`, or the end.
  // The search is bounded, so that a text of unclosed brackets costs time
  // in proportion to its length, not its square: a longer bracket counts as
  // closed where the search stops.
  size_t afterClosing(size_t i, std::string_view open, std::string_view close,
                      size_t within = kLookahead) const {
    // Counts only the given pair, and expects an opening one at `i`. For "( x ( y ) )" the depth
    // goes 1, 2, 1, 0, and the result is i + 6, just after the last token.
    int depth = 0;
    const size_t end = std::min(t_.size(), i + within);
    for (size_t j = i; j < end; ++j) {
      if (isPunct(j, open)) ++depth;
      if (isPunct(j, close) && --depth == 0) return j + 1;
    }
    return end;
  }

  // Takes the name an introducer declares; returns the last token it looked
  // at as a whole (a block of declarations is not read again).
  size_t introduced(size_t i) {
    const std::string_view word = t_[i].text;
    // A modifier is passed over only while another name follows it. In "let mut count" j moves on
    // to "count", but in Rust's "fn default()" a "(" follows, so "default" is kept as the name.
    size_t j = i + 1;
    while (isName(j) && modifiers().count(t_[j].text) != 0 && j + 1 < t_.size() && isName(j + 1)) ++j;
    // Go's method receiver: func (r *T) Name(...)
    if (language_ == SourceLanguage::kGo && word == "func" && isPunct(j, "(")) j = afterClosing(j, "(", ")");
    // Go's grouped declarations: const ( A = 1 \n B = 2 )
    if (language_ == SourceLanguage::kGo && word != "func" && isPunct(j, "(")) {
      // The whole rest of the text may be searched, unlike elsewhere, because run() resumes after
      // the block and does not read its tokens again. That keeps the total cost in proportion to
      // the length.
      const size_t end = afterClosing(j, "(", ")", t_.size());
      // Stops short of the closing bracket. Only the first name of each line is taken, so the
      // values to the right of "=" are left out.
      for (size_t k = j + 1; k + 1 < end; ++k) {
        if (isName(k) && t_[k].lineStart) add(k);
      }
      return end - 1;
    }
    // Ruby's def self.name, Kotlin's fun Type.name
    if ((language_ == SourceLanguage::kRuby || language_ == SourceLanguage::kKotlin) && isName(j) &&
        isPunct(j + 1, ".") && isName(j + 2)) {
      // Steps over the receiver and the dot: in "def self.build" j moves from "self" to "build".
      j += 2;
    }
    // Kotlin's fun <T> name
    if (language_ == SourceLanguage::kKotlin && isPunct(j, "<")) j = afterClosing(j, "<", ">");
    // PHP's function &name
    if (language_ == SourceLanguage::kPhp && isPunct(j, "&")) ++j;
    // JavaScript's function* name
    if (language_ == SourceLanguage::kJavaScript && isPunct(j, "*")) ++j;
    // Destructuring: const { a, b } = ...  and let (a, b) = ...
    if ((isPunct(j, "{") || isPunct(j, "[") || isPunct(j, "(")) &&
        (word == "const" || word == "let" || word == "var" || word == "val")) {
      // The closing bracket must match the opening one, as afterClosing() counts a single kind and
      // ignores the others nested inside.
      const std::string_view close = isPunct(j, "{") ? "}" : isPunct(j, "[") ? "]" : ")";
      const size_t end = afterClosing(j, t_[j].text, close, t_.size());
      for (size_t k = j + 1; k < end; ++k) {
        // A name before ":" is the property being read, not the variable: { user: owner, title }
        // gives "owner" and "title".
        if (isName(k) && !isPunct(k + 1, ":")) add(k);
      }
      return end - 1;
    }
    // If j is not a name, as after an anonymous "function (", add() drops it.
    add(j);
    return i;
  }

  // Assignments at the start of a line: Python's, Ruby's and the shell's
  // NAME = value, PHP's $name = value, Go's name := value, shell functions.
  void lineRules(size_t i) {
    // The '$' is the token that starts the line in PHP, so the name after it never has lineStart
    // set and needs this test of its own.
    const bool phpVariable = language_ == SourceLanguage::kPhp && i > 0 && isPunct(i - 1, "$") &&
                             t_[i - 1].lineStart;
    if (!t_[i].lineStart && !phpVariable) return;
    switch (language_) {
      case SourceLanguage::kPython:
      case SourceLanguage::kRuby:
        // Python's module-level names only: an indented one is a local.
        if (language_ == SourceLanguage::kPython && !t_[i].firstColumn) break;
        // "==" arrives as two "=" tokens, so the second test keeps a comparison from passing as an
        // assignment. "count += 1" fails already, as its next token is "+".
        if (isPunct(i + 1, "=") && !isPunct(i + 2, "=")) add(i);
        // The annotation has to be a single name for the "=" to be found at i + 3.
        if (language_ == SourceLanguage::kPython && isPunct(i + 1, ":") && isName(i + 2) &&
            isPunct(i + 3, "=")) {
          add(i);  // annotated: name: int = 3
        }
        break;
      case SourceLanguage::kShell: {
        // The shell's declaring words are not introducers, so they are handled here: in "export
        // PATH_LIST=x" j moves on to "PATH_LIST". Without such a word j stays at the line's first
        // name.
        size_t j = i;
        if (t_[j].text == "export" || t_[j].text == "local" || t_[j].text == "readonly" ||
            t_[j].text == "declare") {
          ++j;
        }
        if (isPunct(j + 1, "=")) add(j);
        // The empty brackets tell a function, "name() {", from other uses of "(".
        if (isPunct(j + 1, "(") && isPunct(j + 2, ")")) add(j);
        break;
      }
      case SourceLanguage::kPhp:
        if (i > 0 && isPunct(i - 1, "$") && isPunct(i + 1, "=") && !isPunct(i + 2, "=")) add(i);
        break;
      case SourceLanguage::kGo:
        // ":=" is two tokens. Only the name that opens the line is looked at, so in "value, err :=
        // load()" neither name is taken, as "value" is followed by a comma.
        if (isPunct(i + 1, ":") && isPunct(i + 2, "=")) add(i);
        break;
      default:
        break;
    }
  }

  // C, C++, Java, C# and Kotlin declare with a type before the name:
  //   int retryCount = 3;  static Status parseHeader(...);  List<Item> items;
  // A name that follows a type name (or a template's '>', a pointer's '*'
  // after one) and comes before '(', '=', ';', ',', '[' or '{' is taken.
  void cLikeRule(size_t i) {
    if (i == 0) return;
    const std::string_view word = t_[i].text;
    if (keywords_.count(word) != 0) return;
    // What comes after a declared name. This also rules out the type itself: in "Status
    // parseHeader(" the token after "Status" is a name, so only "parseHeader" goes on.
    if (!(isPunct(i + 1, "(") || isPunct(i + 1, "=") || isPunct(i + 1, ";") || isPunct(i + 1, ",") ||
          isPunct(i + 1, "[") || isPunct(i + 1, "{") || isPunct(i + 1, ":") || isPunct(i + 1, ")"))) {
      return;
    }
    // Keeps "size * count == total" out, where "size *" would otherwise look like a pointer type
    // in front of "count".
    if (isPunct(i + 1, "=") && isPunct(i + 2, "=")) return;
    if (isPunct(i + 1, ":") && language_ != SourceLanguage::kKotlin) {
      if (!isPunct(i + 2, ":")) return;  // a label or a base list
      return;
    }
    // Goes back over pointer and reference marks to the type: for "Token* next" it ends at
    // "Token". It stops at the first token at the latest.
    size_t before = i - 1;
    while (before > 0 && (isPunct(before, "*") || isPunct(before, "&"))) --before;
    // A keyword in front counts only if isTypeKeyword() has it, so "int total" passes and "else
    // run()" does not. A '>' ends template arguments, as in List<Item> items, and "[" "]" ends an
    // array type, as in Item[] items.
    const bool afterType =
        (isName(before) && (keywords_.count(t_[before].text) == 0 || isTypeKeyword(t_[before].text))) ||
        isPunct(before, ">") || (isPunct(before, "]") && isPunct(before - 1, "["));
    if (!afterType) return;
    // A name before the type must not be an expression's: return a * b(...)
    if (isName(before) && before > 0 && isName(before - 1)) {
      // In "return width * height(x)" `before` is "width", which looks like a type; the "return"
      // in front of it shows that this is a product.
      const std::string_view prior = t_[before - 1].text;
      if (prior == "return" || prior == "new" || prior == "throw" || prior == "case" ||
          prior == "goto" || prior == "else" || prior == "delete") {
        return;
      }
    }
    if (isName(before) && (t_[before].text == "return" || t_[before].text == "new")) return;
    add(i);
  }

  // The keywords that may stand directly before a declared name. Not all are types: "public" is
  // here so that a Java constructor, "public Parser(", is taken, and "const" for "Item const
  // limit".
  static bool isTypeKeyword(std::string_view word) {
    static const Words types = {"void", "int", "char", "short", "long", "float", "double", "bool",
                                "unsigned", "signed", "auto", "boolean", "byte", "string",
                                "object", "var", "const", "static", "uint", "ulong", "decimal",
                                "constexpr", "inline", "virtual", "final", "public", "private",
                                "protected", "override", "abstract", "readonly", "async"};
    return types.count(word) != 0;
  }

  // A JavaScript or TypeScript method: name(args) { ... } or name(args): T {
  void methodRule(size_t i) {
    // The keyword test drops "if (...) {" and "while (...) {", which have the same shape as a
    // method.
    if (!isPunct(i + 1, "(") || keywords_.count(t_[i].text) != 0) return;
    // Calls, not declarations: "list.map(...)" and "new Parser(...)".
    if (i > 0 && (isPunct(i - 1, ".") || (isName(i - 1) && t_[i - 1].text == "new"))) return;
    const size_t end = afterClosing(i + 1, "(", ")");
    // A body or a return type must follow the arguments. The test for "?" keeps out "ready ?
    // load(id) : wait", where the ":" belongs to the conditional.
    if (!(isPunct(end, "{") || (isPunct(end, ":") && !isPunct(i - 1, "?")))) return;
    static const Words methodModifiers = {"async", "static", "get", "set", "public", "private",
                                          "protected", "override", "readonly", "abstract"};
    const bool afterModifier = isName(i - 1) && methodModifiers.count(t_[i - 1].text) != 0;
    const bool generator = isPunct(i - 1, "*") && !(isName(i - 2) && t_[i - 2].text == "function");
    // The shape alone also fits other code, so the name must stand where a class member can begin:
    // first on its line, after a modifier, after a generator's "*", or right behind the previous
    // member.
    if (t_[i].lineStart || afterModifier || generator || isPunct(i - 1, "}") || isPunct(i - 1, ";")) add(i);
  }

  const std::vector<Token>& t_;
  SourceLanguage language_;
  const Words& keywords_;
  size_t limit_;
  std::vector<bool> added_;  // by token: each declaration is taken once
  std::vector<std::string> names_;
};

}  // namespace

// Goes by the last path component only. The two Ruby file names have no extension, so they are
// tested before a missing dot gives kNone. A dot at the front marks a hidden file, not an
// extension: ".zsh" is kNone.
SourceLanguage sourceLanguageOf(std::string_view fileName) {
  const size_t slash = fileName.rfind('/');
  if (slash != std::string_view::npos) fileName.remove_prefix(slash + 1);
  const size_t dot = fileName.rfind('.');
  if (fileName == "Rakefile" || fileName == "Gemfile") return SourceLanguage::kRuby;
  if (dot == std::string_view::npos || dot == 0) return SourceLanguage::kNone;
  const std::string_view ext = fileName.substr(dot + 1);
  struct Entry {
    std::string_view ext;
    SourceLanguage language;
  };
  // Compared exactly, so "PY" does not match "py". The extension starts after the last dot, which
  // makes "types.d.ts" a "ts" file. The size is written out and has to grow with the rows, or the
  // table does not compile.
  static constexpr std::array<Entry, 36> kTable = {{
      {"py", SourceLanguage::kPython},     {"pyi", SourceLanguage::kPython},
      {"js", SourceLanguage::kJavaScript}, {"jsx", SourceLanguage::kJavaScript},
      {"mjs", SourceLanguage::kJavaScript}, {"cjs", SourceLanguage::kJavaScript},
      {"ts", SourceLanguage::kJavaScript}, {"tsx", SourceLanguage::kJavaScript},
      {"mts", SourceLanguage::kJavaScript}, {"cts", SourceLanguage::kJavaScript},
      {"go", SourceLanguage::kGo},         {"rs", SourceLanguage::kRust},
      {"java", SourceLanguage::kJava},     {"kt", SourceLanguage::kKotlin},
      {"kts", SourceLanguage::kKotlin},    {"c", SourceLanguage::kC},
      {"h", SourceLanguage::kC},           {"cc", SourceLanguage::kC},
      {"cpp", SourceLanguage::kC},         {"cxx", SourceLanguage::kC},
      {"hh", SourceLanguage::kC},          {"hpp", SourceLanguage::kC},
      {"hxx", SourceLanguage::kC},         {"ipp", SourceLanguage::kC},
      {"cs", SourceLanguage::kCSharp},     {"rb", SourceLanguage::kRuby},
      {"rake", SourceLanguage::kRuby},     {"php", SourceLanguage::kPhp},
      {"sh", SourceLanguage::kShell},      {"bash", SourceLanguage::kShell},
      {"zsh", SourceLanguage::kShell},     {"m", SourceLanguage::kNone},
      {"d.ts", SourceLanguage::kJavaScript}, {"inc", SourceLanguage::kNone},
      {"pyw", SourceLanguage::kPython},    {"gemspec", SourceLanguage::kRuby},
  }};
  for (const Entry& e : kTable) {
    if (e.ext == ext) return e.language;
  }
  return SourceLanguage::kNone;
}

std::vector<std::string> declaredNames(std::string_view text, SourceLanguage language, size_t limit) {
  if (language == SourceLanguage::kNone || limit == 0) return {};
  // Must be a named variable: the Collector keeps a reference to it until run() has returned. The
  // text is tokenized whole, even when a small limit ends the walk early.
  const std::vector<Token> tokens = tokenize(text, language);
  return Collector(tokens, language, limit).run();
}

}  // namespace px
