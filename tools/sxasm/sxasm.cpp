/*
 * Turns script source into a text file of tables and a code file of 16-bit words, and lists code
 * words again as text. assemble reads line by line, keeping the current object and function;
 * encode appends an instruction to that function and collects the names it uses in the function's
 * link list. Branches to labels and calls by signature may point forward, so they leave a zero
 * word and a fixup that is filled in once the whole source is read. After that the strings are
 * numbered and both outputs written. disassemble reads the same word layout back.
 */
#include "tools/sxasm/sxasm.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>

#include "script/vm_opcodes.h"

namespace zv::sxasm {

namespace {

// Assembly names: the listing texts, with the string and signal forms of EQ, NE, LND and LOR
// renamed so that every opcode has one name.
const char* asm_opcode_name(int op) {
  switch (op) {
    case OP_STR_EQ: return "SEQ";
    case OP_STR_NE: return "SNE";
    case OP_SIG_LND: return "SLND";
    case OP_SIG_LOR: return "SLOR";
    default: return vm_opcode_name(op);
  }
}

int find_opcode(const std::string& name) {
  for (int op = 0; op < OP_COUNT; ++op) {
    if (name == asm_opcode_name(op)) return op;
  }
  // disassemble lists an opcode without a name as OP and its number, which is read back here. The
  // number must fit the upper byte of the instruction word.
  if (name.size() > 2 && name.compare(0, 2, "OP") == 0) {
    char* end;
    long v = std::strtol(name.c_str() + 2, &end, 10);
    if (*end == 0 && v >= 0 && v <= 255) return static_cast<int>(v);
  }
  return -1;
}

int find_mode(const std::string& name) {
  for (int m = 0; m < MODE_COUNT; ++m) {
    if (name == vm_mode_name(m)) return m;
  }
  // The same for modes, which have 7 bits: M127 is the last.
  if (name.size() > 1 && name[0] == 'M') {
    char* end;
    long v = std::strtol(name.c_str() + 1, &end, 10);
    if (*end == 0 && v >= 0 && v <= 127) return static_cast<int>(v);
  }
  return -1;
}

// Splits a line into tokens: quoted strings keep their quotes; ';' starts a comment. A quote left
// open is an error.
bool tokenize(const std::string& line, std::vector<std::string>& out, std::string& err) {
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ';') break;
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    size_t start = i;
    // A string runs to the next quote that has no backslash before it, so "say \"hi\"" is one
    // token, and blanks or a ';' inside belong to it. The last ++i steps over the closing quote.
    if (c == '"') {
      ++i;
      while (i < line.size() && !(line[i] == '"' && line[i - 1] != '\\')) ++i;
      if (i == line.size()) {
        err = "unclosed quote";
        return false;
      }
      ++i;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != ';') ++i;
    }
    out.push_back(line.substr(start, i - start));
  }
  return true;
}

bool parse_int(const std::string& t, long long& v) {
  if (t.empty()) return false;
  char* end;
  // strtoll leaves errno alone on success, so it is cleared first or an old error would fail a
  // good number. Base 0 also reads 0x1F as hex and 010 as octal 8.
  errno = 0;
  v = std::strtoll(t.c_str(), &end, 0);
  return *end == 0 && errno == 0;
}

// A number within [lo, hi]; err names what it is when it is not.
bool parse_in_range(const std::string& t, long long lo, long long hi, const char* what, long long& v, std::string& err) {
  // A value too big for 64 bits already fails here and is reported as bad, not as outside the
  // range.
  if (!parse_int(t, v)) {
    err = std::string("bad ") + what + " " + t;
    return false;
  }
  if (v < lo || v > hi) {
    err = std::string(what) + " " + t + " is outside " + std::to_string(lo) + ".." + std::to_string(hi);
    return false;
  }
  return true;
}

constexpr long long int16_lo = -32768, int16_hi = 32767;
constexpr long long word_lo = -32768, word_hi = 65535;  // a 16-bit word, written signed or not
constexpr long long uint16_hi = 65535;
// A raw 32-bit immediate may be written signed or unsigned, so its range runs from int32_lo to
// uint32_hi; values kept in an int stop at int32_hi.
constexpr long long int32_lo = -2147483648LL, uint32_hi = 4294967295LL, int32_hi = 2147483647LL;

bool parse_float_bits(const std::string& t, uint32_t& bits, std::string& err) {
  // The 0x form gives the bits themselves, as disassemble prints a NaN: 0x3F800000 is 1.0. strtof
  // would take it as the hex number 1065353216.
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    long long v;
    if (!parse_in_range(t, 0, uint32_hi, "float bits", v, err)) return false;
    bits = static_cast<uint32_t>(v);
    return true;
  }
  char* end;
  errno = 0;
  float f = std::strtof(t.c_str(), &end);
  if (*end != 0 || t.empty()) {
    err = "bad number " + t;
    return false;
  }
  // ERANGE may also be set for a number too small to hold; that one passes as the tiny value or
  // zero strtof returns, and just an overflow to infinity is refused.
  if (errno == ERANGE && std::isinf(f)) {
    err = "number " + t + " is outside the float range";
    return false;
  }
  std::memcpy(&bits, &f, 4);
  return true;
}

// An operand whose value is known once the whole source is read. It has either a label or an
// object and signature, and gives its place as an index, since the code vector still grows and may
// move.
struct fixup {
  size_t word;             // first immediate word in the function's code
  size_t end_word;         // word after the instruction
  std::string label;       // WORD/PCR label target
  std::string sfr_object;  // SFR by signature
  std::string sfr_function;
  int line;
};

struct function_def {
  std::string name;
  std::vector<std::string> params;
  int param_size = -1;  // -1: the sum of the parameter sizes (+4 for member)
  bool member = false;
  std::vector<uint16_t> code;
  std::vector<std::string> links;
  // Word index of whatever follows the label; the size of the code when the label stands at its
  // end.
  std::map<std::string, size_t> labels;
  std::vector<fixup> fixups;

  // Parameters are joined by bare commas, as in f(int,vector3d); an SFR operand is matched against
  // this text character by character.
  std::string signature() const {
    std::string s = name + "(";
    for (size_t i = 0; i < params.size(); ++i) s += (i ? "," : "") + params[i];
    return s + ")";
  }
  // The link entry of target (a 16-bit index); false when the list is full.
  bool link(const std::string& target, uint16_t& index) {
    for (size_t i = 0; i < links.size(); ++i) {
      if (links[i] == target) {
        index = static_cast<uint16_t>(i);
        return true;
      }
    }
    // Index 65535 is the last that fits, so a list of 65536 is full. Targets already listed were
    // found above and still work.
    if (links.size() > uint16_hi) return false;
    links.push_back(target);
    index = static_cast<uint16_t>(links.size() - 1);
    return true;
  }
};

struct variable_def {
  std::string name, type;
  int offset;
};

struct object_def {
  std::string name;
  bool global = false;
  int static_size = 0, data_size = 0;
  std::vector<variable_def> static_vars, data_vars;
  // Held by pointer, so the function being read keeps its address when the vector grows.
  std::vector<std::unique_ptr<function_def>> functions;
};

// Every type but vector3d counts 4 bytes, unknown names included.
int value_size_of(const std::string& type) { return type == "vector3d" ? 12 : 4; }

// A quoted source text loses its quotes, and \" in it becomes ".
std::string unquote(const std::string& t) {
  if (t.size() < 2 || t.front() != '"' || t.back() != '"') return t;
  std::string out;
  for (size_t i = 1; i + 1 < t.size(); ++i) {
    // Turns a\"b into a"b. The last condition keeps a backslash that stands right before the
    // closing quote.
    if (!(t[i] == '\\' && t[i + 1] == '"' && i + 2 < t.size())) out.push_back(t[i]);
  }
  return out;
}

// A text as the chunk text form quotes it: a quote inside goes in as \".
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

// Encodes one instruction from its tokens. fn is null for stand-alone instructions, which then
// accept only operands that need no link entry. Every operand is checked against what its words
// can hold, and a token left over is an error.
bool encode(const std::vector<std::string>& tok, function_def* fn, std::vector<uint16_t>& out, std::string& err,
            int line) {
  std::string mnemonic = tok[0];
  // -1 stands for no size, because 0 is a size of its own and still takes a word.
  int size = -1;
  size_t dot = mnemonic.find('.');
  if (dot != std::string::npos) {
    long long v;
    if (!parse_in_range(mnemonic.substr(dot + 1), 0, uint16_hi, "operand size", v, err)) return false;
    size = static_cast<int>(v);
    mnemonic = mnemonic.substr(0, dot);
  }
  int op = find_opcode(mnemonic);
  if (op < 0) {
    err = "unknown opcode " + mnemonic;
    return false;
  }
  int mode = MODE_NULL;
  size_t k = 1;
  if (tok.size() > 1) {
    mode = find_mode(tok[1]);
    if (mode < 0) {
      err = "unknown mode " + tok[1];
      return false;
    }
    k = 2;
  }
  auto arg = [&](size_t i) -> const std::string* { return k + i < tok.size() ? &tok[k + i] : nullptr; };
  // Words go out in the order disassemble reads them: instruction, size if there is one,
  // immediates.
  out.push_back(vm_instruction_word(op, mode, size >= 0));
  if (size >= 0) out.push_back(static_cast<uint16_t>(size));
  const int iw = vm_immediate_words(mode);
  const size_t imm_at = out.size();
  const std::string* a = arg(0);
  size_t operands = 0;  // tokens the mode takes after its name
  auto need = [&](size_t count) {
    operands = count;
    if (!arg(count - 1)) {
      err = std::string("missing operand for mode ") + vm_mode_name(mode);
      return false;
    }
    return true;
  };
  // High half first, although a word's own bytes go low byte first: 0x12345678 ends up in the code
  // file as 34 12 78 56.
  auto push32 = [&](uint32_t v) {
    out.push_back(static_cast<uint16_t>(v >> 16));
    out.push_back(static_cast<uint16_t>(v & 0xFFFF));
  };
  // Must pass before link is called, which uses fn without a test.
  auto need_fn = [&]() {
    if (!fn) err = std::string("mode ") + vm_mode_name(mode) + " needs a function for its link entry";
    return fn != nullptr;
  };
  auto link = [&](const std::string& target, uint16_t& index) {
    if (fn->link(target, index)) return true;
    err = "more than 65536 link entries in " + fn->signature();
    return false;
  };
  long long v = 0;
  uint16_t index = 0;
  // This form replaces the mode's usual operands, so a link index can be given by number with no
  // function at hand, the way disassemble prints it.
  if (a && !a->empty() && (*a)[0] == '#') {
    // A raw immediate: "#value", as many bits as the mode's immediate.
    operands = 1;
    if (iw == 0) {
      err = "mode " + tok[1] + " has no immediate for " + *a;
      return false;
    }
    if (iw == 2) {
      if (!parse_in_range(a->substr(1), int32_lo, uint32_hi, "raw immediate", v, err)) return false;
      push32(static_cast<uint32_t>(v));
    } else {
      if (!parse_in_range(a->substr(1), word_lo, word_hi, "raw immediate", v, err)) return false;
      out.push_back(static_cast<uint16_t>(v & 0xFFFF));
    }
  } else {
    switch (mode) {
      case MODE_NUM:
      case MODE_NUMR: {
        uint32_t bits;
        if (!need(1) || !parse_float_bits(*a, bits, err)) return false;
        push32(bits);
        break;
      }
      case MODE_STR:
        if (!need(1) || !need_fn() || !link(unquote(*a), index)) return false;
        // The link index sits in the high half: entry 5 gives the words 5 and 0.
        push32(static_cast<uint32_t>(index) << 16);
        break;
      case MODE_WORD:
      case MODE_PCR:
      case MODE_SPR:
      case MODE_POPO:
        if (!need(1)) return false;
        // Text that is no number and starts with a letter or underscore is a label. It may lie
        // ahead, so a zero word holds the place; the distance will count from imm_at + 1, the word
        // after the instruction.
        if ((mode == MODE_WORD || mode == MODE_PCR) && fn && !parse_int(*a, v) &&
            (std::isalpha(static_cast<unsigned char>((*a)[0])) || (*a)[0] == '_')) {
          fn->fixups.push_back(fixup{imm_at, imm_at + 1, *a, "", "", line});
          out.push_back(0);
        } else {
          if (!parse_in_range(*a, int16_lo, int16_hi, "operand", v, err)) return false;
          out.push_back(static_cast<uint16_t>(v & 0xFFFF));
        }
        break;
      case MODE_SDR:
        if (!need(2) || !need_fn()) return false;
        if (!parse_in_range(*arg(1), 0, uint16_hi, "static offset", v, err) || !link(*a, index)) return false;
        out.push_back(index);
        out.push_back(static_cast<uint16_t>(v));
        break;
      case MODE_SFR:
        if (!need(2) || !need_fn() || !link(*a, index)) return false;
        out.push_back(index);
        if (parse_int(*arg(1), v)) {
          if (!parse_in_range(*arg(1), 0, uint16_hi, "function number", v, err)) return false;
          out.push_back(static_cast<uint16_t>(v));
        } else {
          // The function number depends on the target object's full list, so it is looked up by
          // signature later. The object's link entry in the word before is already final.
          fn->fixups.push_back(fixup{imm_at + 1, imm_at + 2, "", *a, *arg(1), line});
          out.push_back(0);
        }
        break;
      case MODE_LFR:
      case MODE_CLV: {
        uint16_t member = 0;
        if (!need(2) || !need_fn() || !link(*a, index) || !link(unquote(*arg(1)), member)) return false;
        out.push_back(index);
        out.push_back(member);
        break;
      }
      case MODE_SIG:
      case MODE_PSIG:
        if (!need(1) || !need_fn() || !link(*a, index)) return false;
        out.push_back(index);
        break;
      // operands stays 0 here, so a token after the mode is refused below.
      default:
        break;
    }
  }
  if (const std::string* extra = arg(operands)) {
    err = "unexpected operand " + *extra;
    return false;
  }
  return true;
}

}  // namespace

bool encode_instruction(const std::string& line, std::vector<uint16_t>& words, std::string* error) {
  std::vector<std::string> tok;
  std::string err;
  // A failed tokenize falls through, with err set, to the shared report below. On false, words may
  // already hold the start of the instruction, as encode appends while it checks.
  if (!tokenize(line, tok, err)) {
  } else if (tok.empty()) {
    err = "empty instruction";
  } else if (encode(tok, nullptr, words, err, 0)) {
    return true;
  }
  if (error) *error = err;
  return false;
}

bool code_words(const std::vector<uint8_t>& bytes, std::vector<uint16_t>& words, std::string* error) {
  if (bytes.size() % 2 != 0) {
    if (error) *error = "odd size (" + std::to_string(bytes.size()) + " bytes): a code file holds 16-bit words";
    return false;
  }
  words.resize(bytes.size() / 2);
  // Low byte first: the bytes 34 12 make 0x1234. assemble writes them in the same order.
  for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return true;
}

std::string disassemble(const uint16_t* words, size_t count) {
  std::ostringstream out;
  size_t pos = 0;
  char buf[64];
  while (pos < count) {
    const uint16_t w = words[pos];
    const int mode = w & 0x7F, op = w >> 8;
    // Counts the instruction word, the size word if flagged and the immediates, so the test below
    // can tell whether all of them are there before any is read.
    const size_t need = 1 + ((w & VM_SIZE_FLAG) ? 1 : 0) + static_cast<size_t>(vm_immediate_words(mode));
    if (pos + need > count) {
      // The code ends inside this instruction. The words left are listed as .word, which assemble
      // takes back unchanged.
      for (; pos < count; ++pos) {
        std::snprintf(buf, sizeof buf, ".word 0x%04X\n", words[pos]);
        out << buf;
      }
      break;
    }
    const char* name = asm_opcode_name(op);
    if (name) {
      out << name;
    } else {
      out << "OP" << op;
    }
    size_t at = pos + 1;
    if (w & VM_SIZE_FLAG) out << "." << words[at++];
    if (mode != MODE_NULL) {
      const char* mname = vm_mode_name(mode);
      if (mname) {
        out << " " << mname;
      } else {
        out << " M" << mode;
      }
    }
    const int iw = vm_immediate_words(mode);
    if (iw == 2) {
      uint32_t v = (static_cast<uint32_t>(words[at]) << 16) | words[at + 1];
      if (mode == MODE_NUM || mode == MODE_NUMR) {
        float f;
        std::memcpy(&f, &v, 4);
        // Nine digits bring back the same float. A NaN would lose its bits in that form, so the
        // next line puts them there in hex.
        std::snprintf(buf, sizeof buf, " %.9g", static_cast<double>(f));
        if (std::isnan(f)) std::snprintf(buf, sizeof buf, " 0x%08X", v);
      } else {
        // Link indexes stay numbers, as the code words come without the link list that would give
        // their names.
        std::snprintf(buf, sizeof buf, " #0x%08X", v);
      }
      out << buf;
    } else if (iw == 1) {
      int16_t s = static_cast<int16_t>(words[at]);
      if (mode == MODE_SIG || mode == MODE_PSIG) {
        // Without the "#", encode would take the number as a name and make a link entry for it.
        out << " #" << words[at];
      } else {
        out << " " << s;
      }
    }
    out << "\n";
    pos += need;
  }
  return out.str();
}

// Runs in three stages: read the source, fill in the fixups, write the tables and the code. obj
// and fn point to the object and function being read, and lines that need one are refused while it
// is null. The first error ends the work, with ok false and a line number in the message.
output assemble(const std::string& source) {
  output result;
  std::vector<std::unique_ptr<object_def>> objects;
  object_def* obj = nullptr;
  function_def* fn = nullptr;
  std::istringstream in(source);
  std::string text;
  int line = 0;
  auto fail = [&](const std::string& what) {
    result.ok = false;
    result.error = "line " + std::to_string(line) + ": " + what;
    return result;
  };

  while (std::getline(in, text)) {
    ++line;
    std::vector<std::string> tok;
    std::string err;
    if (!tokenize(text, tok, err)) return fail(err);
    if (tok.empty()) continue;
    // Labels: "name:" alone or in front of an instruction.
    while (!tok.empty() && tok[0].size() > 1 && tok[0].back() == ':') {
      if (!fn) return fail("label outside a function");
      std::string label = tok[0].substr(0, tok[0].size() - 1);
      if (fn->labels.count(label)) return fail("label " + label + " defined twice");
      // Labels belong to their function, so another function may use the same name.
      fn->labels[label] = fn->code.size();
      tok.erase(tok.begin());
    }
    if (tok.empty()) continue;
    const std::string& key = tok[0];
    if (key == "object") {
      if (tok.size() < 2) return fail("object needs a name");
      if (tok.size() > 3 || (tok.size() == 3 && tok[2] != "global" && tok[2] != "standard")) {
        return fail("unexpected " + tok.back());
      }
      objects.push_back(std::make_unique<object_def>());
      obj = objects.back().get();
      obj->name = tok[1];
      obj->global = tok.size() > 2 && tok[2] == "global";
      // Leaves the previous object's function, so code before the next func line is refused
      // instead of joining it.
      fn = nullptr;
    } else if (key == "static" || key == "data") {
      long long v;
      if (!obj || tok.size() != 2) return fail(key + " needs an object and a size");
      if (!parse_in_range(tok[1], 0, int32_hi, "size", v, err)) return fail(err);
      (key == "static" ? obj->static_size : obj->data_size) = static_cast<int>(v);
    } else if (key == "staticvar" || key == "datavar") {
      long long v;
      if (!obj || tok.size() != 4) return fail(key + " needs a name, a type and an offset");
      if (!parse_in_range(tok[3], 0, int32_hi, "offset", v, err)) return fail(err);
      (key == "staticvar" ? obj->static_vars : obj->data_vars).push_back(variable_def{tok[1], tok[2], static_cast<int>(v)});
    } else if (key == "func") {
      if (!obj || tok.size() < 2) return fail("func needs an object and a signature");
      const std::string& sig = tok[1];
      size_t open = sig.find('('), close = sig.rfind(')');
      // The last ")" has to end the token, and since blanks split tokens a signature is written
      // without them.
      if (open == std::string::npos || close != sig.size() - 1) return fail("bad signature " + sig);
      obj->functions.push_back(std::make_unique<function_def>());
      fn = obj->functions.back().get();
      fn->name = sig.substr(0, open);
      std::string params = sig.substr(open + 1, close - open - 1);
      size_t p = 0;
      // For "int,float", 9 characters long, p goes 0, 4, 10 and the loop ends. p may equal the
      // size, so a trailing comma yields an empty last parameter.
      while (!params.empty() && p <= params.size()) {
        size_t comma = params.find(',', p);
        if (comma == std::string::npos) comma = params.size();
        fn->params.push_back(params.substr(p, comma - p));
        p = comma + 1;
      }
      for (size_t i = 2; i < tok.size(); ++i) {
        long long v;
        if (tok[i] == "member") {
          fn->member = true;
        } else if (tok[i] == "parmsize" && i + 1 < tok.size()) {
          if (!parse_in_range(tok[i + 1], 0, uint16_hi, "parameter block size", v, err)) return fail(err);
          fn->param_size = static_cast<int>(v);
          ++i;
        } else {
          return fail("unknown function option " + tok[i]);
        }
      }
    } else if (key == "end") {
      fn = nullptr;
    } else if (key == ".word") {
      if (!fn) return fail(".word outside a function");
      for (size_t i = 1; i < tok.size(); ++i) {
        long long v;
        if (!parse_in_range(tok[i], word_lo, word_hi, "word", v, err)) return fail(err);
        fn->code.push_back(static_cast<uint16_t>(v & 0xFFFF));
      }
    } else {
      if (!fn) return fail("instruction outside a function: " + key);
      if (!encode(tok, fn, fn->code, err, line)) return fail(err);
    }
  }

  // Fix-ups: labels, then SFR operands given by signature.
  for (auto& o : objects) {
    for (auto& f : o->functions) {
      for (const fixup& fx : f->fixups) {
        // Makes fail name the line of the operand instead of the last line read.
        line = fx.line;
        if (!fx.label.empty()) {
          auto it = f->labels.find(fx.label);
          if (it == f->labels.end()) return fail("unknown label " + fx.label);
          // Counted in bytes from the end of the instruction: with the immediate in word 5,
          // end_word is 6, and a label at word 2 gives (2 - 6) * 2 = -8, stored as 0xFFF8.
          long long bytes = (static_cast<long long>(it->second) - static_cast<long long>(fx.end_word)) * 2;
          if (bytes < int16_lo || bytes > int16_hi) {
            return fail("label " + fx.label + " is " + std::to_string(bytes) + " bytes away, past a 16-bit offset");
          }
          f->code[fx.word] = static_cast<uint16_t>(bytes & 0xFFFF);
        } else {
          object_def* target = nullptr;
          // There is no break: of two objects with one name the later is used, and likewise for
          // equal signatures below.
          for (auto& t : objects) {
            if (t->name == fx.sfr_object) target = t.get();
          }
          if (!target) return fail("unknown object " + fx.sfr_object);
          int index = -1;
          for (size_t i = 0; i < target->functions.size(); ++i) {
            if (target->functions[i]->signature() == fx.sfr_function) index = static_cast<int>(i);
          }
          if (index < 0) return fail("unknown function " + fx.sfr_object + "::" + fx.sfr_function);
          if (index > uint16_hi) return fail("function " + fx.sfr_function + " is past number 65535");
          f->code[fx.word] = static_cast<uint16_t>(index);
        }
      }
    }
  }

  // String table and layout.
  std::vector<std::string> strings;
  auto index_of = [&](const std::string& s) {
    for (size_t i = 0; i < strings.size(); ++i) {
      if (strings[i] == s) return static_cast<int>(i);
    }
    strings.push_back(s);
    return static_cast<int>(strings.size() - 1);
  };
  // Kept apart because the string table stands in front of it in the output and is complete only
  // when the whole body has been made.
  std::ostringstream body;
  size_t offset = 0;
  for (auto& o : objects) {
    body << "scrobj " << index_of(o->name) << (o->global ? " global" : " standard") << "\n";
    auto vars = [&](const std::vector<variable_def>& list, const char* count_key, const char* size_key, int size) {
      if (!list.empty()) {
        body << "  " << count_key << " " << list.size();
        for (const variable_def& v : list) body << " " << quoted(v.name) << " " << index_of(v.type) << " " << v.offset;
        body << "\n";
      }
      // Written for an empty list too, unlike the count line above.
      body << "  " << size_key << " " << size << "\n";
    };
    vars(o->static_vars, "Nstatic", "statsize", o->static_size);
    vars(o->data_vars, "Ndata", "datasize", o->data_size);
    body << "  Nfuncs " << o->functions.size() << "\n";
    for (auto& f : o->functions) {
      body << "  func " << index_of(f->name);
      int sum = 0;
      if (!f->params.empty()) {
        body << " Nparms " << f->params.size();
        for (const std::string& p : f->params) {
          body << " " << index_of(p);
          sum += value_size_of(p);
        }
      }
      // A size given with parmsize wins, 0 included. Otherwise a member function (int,vector3d)
      // takes 4 + 12 + 4 = 20.
      int psize = f->param_size >= 0 ? f->param_size : sum + (f->member ? 4 : 0);
      body << " parmsize " << psize << " links " << f->links.size();
      for (const std::string& l : f->links) body << " " << index_of(l);
      // Both numbers are in bytes: offset is where this function starts in the code file, the sum
      // of the code sizes before it.
      body << " codesiz " << f->code.size() * 2 << " code " << offset << "\n";
      for (uint16_t w : f->code) {
        result.sxl.push_back(static_cast<uint8_t>(w & 0xFF));
        result.sxl.push_back(static_cast<uint8_t>(w >> 8));
      }
      offset += f->code.size() * 2;
    }
  }
  std::ostringstream sx;
  sx << "strngtbl " << strings.size() << "\n";
  for (const std::string& s : strings) sx << "  " << quoted(s) << "\n";
  sx << "scrobjs\n" << body.str() << "chunkend\n";
  result.sx = sx.str();
  result.ok = true;
  return result;
}

}  // namespace zv::sxasm
