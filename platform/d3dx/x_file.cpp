// The .x file reader (see x_file.h). Both body forms are read by one parser over a common token
// stream: the text lexer turns words, strings, GUIDs and punctuation into tokens, the binary
// lexer decodes the little-endian token records (lists come whole, decoded by the parser). A
// compressed file is unpacked into its text or binary body first.
// Depends on: platform/d3dx/x_file.h, zlib.
#include "platform/d3dx/x_file.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace xfile {
namespace {

constexpr size_t kHeaderSize = 16;

struct Token {
  enum Kind { End, Name, String, Number, IntegerList, FloatList, Guid, OpenBrace, CloseBrace, Separator, Template, Other };
  Kind kind = End;
  std::string text;            // Name and String
  Value number;                // Number
  const uint8_t* list = nullptr;  // IntegerList and FloatList: count items of itemSize bytes
  uint32_t count = 0;
  size_t itemSize = 4;
};

uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Dword(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// A token source: the next token, or false with the reason in error.
class Lexer {
 public:
  virtual ~Lexer() = default;
  virtual bool Next(Token* token, std::string* error) = 0;
};

// ---- Text ----------------------------------------------------------------------------------

bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '+' || c == '.';
}

// A number word: optional sign, digits with an optional point, optional exponent; at least one
// digit before the exponent.
bool IsNumber(const char* p, const char* end, bool* integer) {
  if (p < end && (*p == '-' || *p == '+')) ++p;
  int digits = 0;
  bool point = false;
  for (; p < end && ((*p >= '0' && *p <= '9') || (*p == '.' && !point)); ++p) {
    if (*p == '.') point = true;
    else ++digits;
  }
  if (digits == 0) return false;
  bool exponent = false;
  if (p < end && (*p == 'e' || *p == 'E')) {
    exponent = true;
    ++p;
    if (p < end && (*p == '-' || *p == '+')) ++p;
    if (p == end || *p < '0' || *p > '9') return false;
    while (p < end && *p >= '0' && *p <= '9') ++p;
  }
  *integer = !point && !exponent;
  return p == end;
}

// The value of a number word: the nearest float (0 or infinity past the float range), and the
// integer when it is one that fits 32 bits.
bool ReadNumber(const char* p, const char* end, Value* value) {
  bool integer = false;
  if (!IsNumber(p, end, &integer)) return false;
  const char* digits = *p == '+' ? p + 1 : p;
  float f = 0.0f;
  std::from_chars_result read = std::from_chars(digits, end, f);
  if (read.ec == std::errc::result_out_of_range) {
    // Past the float range: through a double, which gives zero or infinity.
    double d = 0.0;
    read = std::from_chars(digits, end, d);
    if (read.ec == std::errc::result_out_of_range) {
      const char* e = std::find_if(digits, end, [](char c) { return c == 'e' || c == 'E'; });
      d = e + 1 < end && e[1] == '-' ? 0.0 : HUGE_VAL;
      if (*p == '-') d = -d;
      read.ec = std::errc();
    }
    f = static_cast<float>(d);
  }
  if (read.ec != std::errc() || read.ptr != end) return false;
  *value = Value::OfFloat(f);
  if (integer && *p != '-') {
    uint32_t u = 0;
    auto [intStop, intEc] = std::from_chars(digits, end, u);
    if (intEc == std::errc() && intStop == end) *value = Value::OfInteger(u);
  }
  return true;
}

class TextLexer final : public Lexer {
 public:
  TextLexer(const char* p, const char* end) : p_(p), end_(end) {}

  bool Next(Token* token, std::string* error) override {
    SkipSpaceAndComments();
    token->text.clear();
    if (p_ == end_) return token->kind = Token::End, true;
    const char c = *p_;
    switch (c) {
      case '{': return ++p_, token->kind = Token::OpenBrace, true;
      case '}': return ++p_, token->kind = Token::CloseBrace, true;
      case ';':
      case ',': return ++p_, token->kind = Token::Separator, true;
      case '[':
      case ']':
      case '(':
      case ')': return ++p_, token->kind = Token::Other, true;
      case '<':
      case '"': {
        const char close = c == '<' ? '>' : '"';
        const char* stop = static_cast<const char*>(std::memchr(p_ + 1, close, size_t(end_ - p_ - 1)));
        if (!stop) return Fail(error, c == '<' ? "a GUID is not closed" : "a string is not closed");
        token->kind = c == '<' ? Token::Guid : Token::String;
        if (c == '"') token->text.assign(p_ + 1, stop);
        p_ = stop + 1;
        return true;
      }
      default: break;
    }
    if (!IsWordChar(c)) return Fail(error, "unexpected character");
    const char* start = p_;
    while (p_ < end_ && IsWordChar(*p_)) ++p_;
    if (ReadNumber(start, p_, &token->number)) return token->kind = Token::Number, true;
    token->text.assign(start, p_);
    token->kind = SameName(token->text, "template") ? Token::Template : Token::Name;
    return true;
  }

 private:
  void SkipSpaceAndComments() {
    while (p_ < end_) {
      const char c = *p_;
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v' || c == '\0') ++p_;
      else if (c == '#' || (c == '/' && end_ - p_ >= 2 && p_[1] == '/')) {
        const void* eol = std::memchr(p_, '\n', size_t(end_ - p_));
        p_ = eol ? static_cast<const char*>(eol) : end_;
      } else break;
    }
  }
  bool Fail(std::string* error, const char* why) {
    *error = why;
    return false;
  }

  const char* p_;
  const char* end_;
};

// ---- Binary --------------------------------------------------------------------------------

enum BinaryToken : uint16_t {
  kName = 1, kString = 2, kInteger = 3, kGuid = 5, kIntegerList = 6, kFloatList = 7,
  kOpenBrace = 10, kCloseBrace = 11, kComma = 19, kSemicolon = 20, kTemplate = 31,
};

class BinaryLexer final : public Lexer {
 public:
  BinaryLexer(const uint8_t* p, const uint8_t* end, size_t floatSize) : p_(p), end_(end), floatSize_(floatSize) {}

  bool Next(Token* token, std::string* error) override {
    token->text.clear();
    if (p_ == end_) return token->kind = Token::End, true;
    if (!Take(2)) return Truncated(error);
    const uint16_t code = Word(p_ - 2);
    switch (code) {
      case kName:
      case kString: {
        if (!Take(4)) return Truncated(error);
        const uint32_t count = Dword(p_ - 4);
        if (!Take(count)) return Truncated(error);
        token->kind = code == kName ? Token::Name : Token::String;
        token->text.assign(reinterpret_cast<const char*>(p_ - count), count);
        // A string ends with its separator token, a word or a double word.
        if (code == kString && Left() >= 2 && (Word(p_) == kComma || Word(p_) == kSemicolon)) {
          p_ += 2;
          if (Left() >= 2 && Word(p_) == 0) p_ += 2;
        }
        return true;
      }
      case kInteger:
        if (!Take(4)) return Truncated(error);
        token->kind = Token::Number;
        token->number = Value::OfInteger(Dword(p_ - 4));
        return true;
      case kGuid:
        if (!Take(16)) return Truncated(error);
        return token->kind = Token::Guid, true;
      case kIntegerList:
      case kFloatList: {
        if (!Take(4)) return Truncated(error);
        token->count = Dword(p_ - 4);
        token->itemSize = code == kIntegerList ? 4 : floatSize_;
        if (token->count > Left() / token->itemSize) return Truncated(error);
        token->kind = code == kIntegerList ? Token::IntegerList : Token::FloatList;
        token->list = p_;
        p_ += size_t(token->count) * token->itemSize;
        return true;
      }
      case kOpenBrace: return token->kind = Token::OpenBrace, true;
      case kCloseBrace: return token->kind = Token::CloseBrace, true;
      case kComma:
      case kSemicolon: return token->kind = Token::Separator, true;
      case kTemplate: return token->kind = Token::Template, true;
      default:
        // Punctuation (12-18) and the type words of template declarations (40-53).
        if ((code >= 12 && code <= 18) || (code >= 40 && code <= 53)) return token->kind = Token::Other, true;
        *error = "unknown binary token " + std::to_string(code);
        return false;
    }
  }

 private:
  size_t Left() const { return size_t(end_ - p_); }
  bool Take(size_t n) {
    if (n > Left()) return false;
    p_ += n;
    return true;
  }
  static bool Truncated(std::string* error) {
    *error = "the binary data is cut short";
    return false;
  }

  const uint8_t* p_;
  const uint8_t* end_;
  size_t floatSize_;
};

// ---- Objects -------------------------------------------------------------------------------

class Parser {
 public:
  Parser(Lexer* lexer, std::string* error) : lexer_(lexer), error_(error) {}

  bool File(std::vector<Object>* objects) {
    Token token;
    while (Next(&token)) {
      switch (token.kind) {
        case Token::End: return true;
        case Token::Template:
          if (!SkipTemplate()) return false;
          break;
        case Token::Name:
          objects->emplace_back();
          if (!ObjectBody(std::move(token.text), 1, &objects->back())) return false;
          break;
        case Token::Separator: break;
        default: return Fail("a data object or template was expected");
      }
    }
    return false;
  }

 private:
  bool Next(Token* token) { return lexer_->Next(token, error_); }
  bool Fail(std::string why) {
    *error_ = std::move(why);
    return false;
  }

  // From after the word "template" to its closing brace; declarations hold no nested braces.
  bool SkipTemplate() {
    Token token;
    bool open = false;
    while (Next(&token)) {
      if (token.kind == Token::End) return Fail("the file ends inside a template");
      if (token.kind == Token::OpenBrace) {
        if (open) return Fail("a template holds a brace");
        open = true;
      } else if (token.kind == Token::CloseBrace) {
        if (!open) return Fail("a template has no opening brace");
        return true;
      }
    }
    return false;
  }

  // An object from after its template name: optional instance name and class id, then the body.
  bool ObjectBody(std::string type, int depth, Object* object) {
    if (depth > kMaxDepth) return Fail("data objects are nested more than " + std::to_string(kMaxDepth) + " deep");
    object->type = std::move(type);
    Token token;
    if (!Next(&token)) return false;
    if (token.kind == Token::Name) {
      object->name = std::move(token.text);
      if (!Next(&token)) return false;
    }
    if (token.kind == Token::Guid && !Next(&token)) return false;
    if (token.kind != Token::OpenBrace) return Fail("'{' expected after " + object->type);
    while (Next(&token)) {
      switch (token.kind) {
        case Token::CloseBrace: return true;
        case Token::End: return Fail("the file ends inside " + object->type);
        case Token::Number: object->values.push_back(token.number); break;
        case Token::IntegerList:
        case Token::FloatList: AddList(token, object); break;
        case Token::String:
          object->values.push_back({static_cast<uint32_t>(object->strings.size()), Value::String});
          object->strings.push_back(std::move(token.text));
          break;
        case Token::Separator:
        case Token::Guid: break;
        case Token::OpenBrace:
          if (!Reference(object)) return false;
          break;
        case Token::Name:
          object->children.emplace_back();
          if (!ObjectBody(std::move(token.text), depth + 1, &object->children.back())) return false;
          break;
        default: return Fail("unexpected token inside " + object->type);
      }
    }
    return false;
  }

  // `{ name }`, `{ name <guid> }` or `{ <guid> }` after its opening brace.
  bool Reference(Object* object) {
    Object ref;
    ref.reference = true;
    Token token;
    if (!Next(&token)) return false;
    if (token.kind == Token::Name) {
      ref.name = std::move(token.text);
      if (!Next(&token)) return false;
    }
    if (token.kind == Token::Guid && !Next(&token)) return false;
    if (token.kind != Token::CloseBrace) return Fail("a reference is not closed");
    object->children.push_back(std::move(ref));
    return true;
  }

  static void AddList(const Token& list, Object* object) {
    object->values.reserve(object->values.size() + list.count);
    for (uint32_t i = 0; i < list.count; ++i) {
      const uint8_t* p = list.list + size_t(i) * list.itemSize;
      if (list.kind == Token::IntegerList) {
        object->values.push_back(Value::OfInteger(Dword(p)));
      } else if (list.itemSize == 8) {
        const uint64_t bits = uint64_t(Dword(p)) | uint64_t(Dword(p + 4)) << 32;
        object->values.push_back(Value::OfFloat(static_cast<float>(std::bit_cast<double>(bits))));
      } else {
        object->values.push_back({Dword(p), Value::Float});
      }
    }
  }

  Lexer* lexer_;
  std::string* error_;
};

// ---- Compressed bodies ---------------------------------------------------------------------

// An inflate stream that is always ended.
struct Inflater {
  z_stream z{};
  bool ready = inflateInit2(&z, -MAX_WBITS) == Z_OK;
  ~Inflater() {
    if (ready) inflateEnd(&z);
  }
};

// Unpacks the blocks after the header and the unpacked-size word: each block is its unpacked and
// packed sizes (16 bits each), "CK" and a raw deflate stream that may refer back to the previous
// 32 KiB of output.
bool Unpack(const uint8_t* p, const uint8_t* end, uint64_t limit, std::vector<uint8_t>* out, std::string* error) {
  if (end - p < 4) return *error = "the compressed data is cut short", false;
  limit = std::min<uint64_t>(limit, Dword(p));
  p += 4;
  Inflater inflater;
  if (!inflater.ready) return *error = "no memory to unpack", false;
  while (p < end) {
    if (end - p < 4) return *error = "the compressed data is cut short", false;
    const uint32_t unpacked = Word(p), packed = Word(p + 2);
    p += 4;
    if (packed < 2 || packed > size_t(end - p) || p[0] != 'C' || p[1] != 'K')
      return *error = "a compressed block is damaged", false;
    if (out->size() + unpacked > limit) return *error = "the file unpacks to more than its bound", false;
    const size_t start = out->size();
    out->resize(start + unpacked);
    z_stream& z = inflater.z;
    if (inflateReset(&z) != Z_OK) return *error = "a compressed block is damaged", false;
    const size_t window = std::min<size_t>(start, 32768);
    if (window && inflateSetDictionary(&z, out->data() + start - window, static_cast<uInt>(window)) != Z_OK)
      return *error = "a compressed block is damaged", false;
    z.next_in = const_cast<Bytef*>(p + 2);
    z.avail_in = packed - 2;
    z.next_out = out->data() + start;
    z.avail_out = unpacked;
    const int status = inflate(&z, Z_FINISH);
    if ((status != Z_STREAM_END && status != Z_OK && status != Z_BUF_ERROR) || z.avail_out != 0)
      return *error = "a compressed block is damaged", false;
    p += packed;
  }
  return true;
}

bool ParseBody(const uint8_t* p, const uint8_t* end, bool binary, size_t floatSize, std::vector<Object>* objects,
               std::string* error) {
  TextLexer text(reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(end));
  BinaryLexer bin(p, end, floatSize);
  Parser parser(binary ? static_cast<Lexer*>(&bin) : &text, error);
  return parser.File(objects);
}

}  // namespace

bool SameName(const std::string& a, const char* b) {
  const size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool Parse(const uint8_t* data, size_t size, uint64_t maxUnpackedBytes, std::vector<Object>* objects,
           std::string* error) {
  objects->clear();
  auto fail = [&](const char* why) {
    objects->clear();
    *error = why;
    return false;
  };
  if (!data || size < kHeaderSize || std::memcmp(data, "xof ", 4) != 0) return fail("not an .x file");
  const std::string format(reinterpret_cast<const char*>(data) + 8, 4), floats(reinterpret_cast<const char*>(data) + 12, 4);
  if (floats != "0032" && floats != "0064") return fail("the header's float size is neither 32 nor 64");
  const size_t floatSize = floats == "0064" ? 8 : 4;
  const uint8_t* body = data + kHeaderSize;
  const uint8_t* end = data + size;
  bool ok;
  if (format == "txt " || format == "bin ") {
    ok = ParseBody(body, end, format == "bin ", floatSize, objects, error);
  } else if (format == "tzip" || format == "bzip") {
    std::vector<uint8_t> unpacked;
    ok = Unpack(body, end, maxUnpackedBytes, &unpacked, error) &&
         ParseBody(unpacked.data(), unpacked.data() + unpacked.size(), format == "bzip", floatSize, objects, error);
  } else {
    return fail("the header names no known format");
  }
  if (!ok) objects->clear();
  return ok;
}

}  // namespace xfile
