#include "tools/sxasm/sxasm.h"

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
  if (name.size() > 1 && name[0] == 'M') {
    char* end;
    long v = std::strtol(name.c_str() + 1, &end, 10);
    if (*end == 0 && v >= 0 && v <= 127) return static_cast<int>(v);
  }
  return -1;
}

// Splits a line into tokens: quoted strings keep their quotes; ';' starts a comment.
std::vector<std::string> tokenize(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ';') break;
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    size_t start = i;
    if (c == '"') {
      ++i;
      while (i < line.size() && !(line[i] == '"' && line[i - 1] != '\\')) ++i;
      if (i < line.size()) ++i;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != ';') ++i;
    }
    out.push_back(line.substr(start, i - start));
  }
  return out;
}

bool parse_int(const std::string& t, long long& v) {
  if (t.empty()) return false;
  char* end;
  v = std::strtoll(t.c_str(), &end, 0);
  return *end == 0;
}

bool parse_float_bits(const std::string& t, uint32_t& bits) {
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    long long v;
    if (!parse_int(t, v)) return false;
    bits = static_cast<uint32_t>(v);
    return true;
  }
  char* end;
  float f = std::strtof(t.c_str(), &end);
  if (*end != 0 || t.empty()) return false;
  std::memcpy(&bits, &f, 4);
  return true;
}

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
  std::map<std::string, size_t> labels;
  std::vector<fixup> fixups;

  std::string signature() const {
    std::string s = name + "(";
    for (size_t i = 0; i < params.size(); ++i) s += (i ? "," : "") + params[i];
    return s + ")";
  }
  uint16_t link(const std::string& target) {
    for (size_t i = 0; i < links.size(); ++i) {
      if (links[i] == target) return static_cast<uint16_t>(i);
    }
    links.push_back(target);
    return static_cast<uint16_t>(links.size() - 1);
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
  std::vector<std::unique_ptr<function_def>> functions;
};

int value_size_of(const std::string& type) { return type == "vector3d" ? 12 : 4; }

// A quoted source text loses its quotes, and \" in it becomes ".
std::string unquote(const std::string& t) {
  if (t.size() < 2 || t.front() != '"' || t.back() != '"') return t;
  std::string out;
  for (size_t i = 1; i + 1 < t.size(); ++i) {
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
// accept only operands that need no link entry.
bool encode(const std::vector<std::string>& tok, function_def* fn, std::vector<uint16_t>& out, std::string& err,
            int line) {
  std::string mnemonic = tok[0];
  int size = -1;
  size_t dot = mnemonic.find('.');
  if (dot != std::string::npos) {
    long long v;
    if (!parse_int(mnemonic.substr(dot + 1), v) || v < 0 || v > 0xFFFF) {
      err = "bad operand size in " + mnemonic;
      return false;
    }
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
  const size_t start = out.size();
  out.push_back(vm_instruction_word(op, mode, size >= 0));
  if (size >= 0) out.push_back(static_cast<uint16_t>(size));
  const int iw = vm_immediate_words(mode);
  const size_t imm_at = out.size();
  const std::string* a = arg(0);
  auto need = [&](size_t count) {
    if (!arg(count - 1)) {
      err = std::string("missing operand for mode ") + vm_mode_name(mode);
      return false;
    }
    return true;
  };
  // A raw immediate: "#value".
  if (a && !a->empty() && (*a)[0] == '#') {
    long long v;
    if (!parse_int(a->substr(1), v) || iw == 0) {
      err = "bad raw immediate " + *a;
      return false;
    }
    if (iw == 2) {
      out.push_back(static_cast<uint16_t>(static_cast<uint32_t>(v) >> 16));
      out.push_back(static_cast<uint16_t>(v & 0xFFFF));
    } else {
      out.push_back(static_cast<uint16_t>(v & 0xFFFF));
    }
    return true;
  }
  auto push32 = [&](uint32_t v) {
    out.push_back(static_cast<uint16_t>(v >> 16));
    out.push_back(static_cast<uint16_t>(v & 0xFFFF));
  };
  auto need_fn = [&]() {
    if (!fn) err = std::string("mode ") + vm_mode_name(mode) + " needs a function for its link entry";
    return fn != nullptr;
  };
  long long v = 0;
  switch (mode) {
    case MODE_NUM:
    case MODE_NUMR: {
      uint32_t bits;
      if (!need(1)) return false;
      if (!parse_float_bits(*a, bits)) {
        err = "bad number " + *a;
        return false;
      }
      push32(bits);
      break;
    }
    case MODE_STR:
      if (!need(1) || !need_fn()) return false;
      push32(static_cast<uint32_t>(fn->link(unquote(*a))) << 16);
      break;
    case MODE_WORD:
    case MODE_PCR:
    case MODE_SPR:
    case MODE_POPO:
      if (!need(1)) return false;
      if (parse_int(*a, v)) {
        out.push_back(static_cast<uint16_t>(v & 0xFFFF));
      } else if ((mode == MODE_WORD || mode == MODE_PCR) && fn) {
        fn->fixups.push_back(fixup{imm_at, imm_at + 1, *a, "", "", line});
        out.push_back(0);
      } else {
        err = "bad operand " + *a;
        return false;
      }
      break;
    case MODE_SDR:
      if (!need(2) || !need_fn()) return false;
      if (!parse_int(*arg(1), v)) {
        err = "bad static offset " + *arg(1);
        return false;
      }
      out.push_back(fn->link(*a));
      out.push_back(static_cast<uint16_t>(v & 0xFFFF));
      break;
    case MODE_SFR:
      if (!need(2) || !need_fn()) return false;
      out.push_back(fn->link(*a));
      if (parse_int(*arg(1), v)) {
        out.push_back(static_cast<uint16_t>(v & 0xFFFF));
      } else {
        fn->fixups.push_back(fixup{imm_at + 1, imm_at + 2, "", *a, *arg(1), line});
        out.push_back(0);
      }
      break;
    case MODE_LFR:
    case MODE_CLV:
      if (!need(2) || !need_fn()) return false;
      out.push_back(fn->link(*a));
      out.push_back(fn->link(unquote(*arg(1))));
      break;
    case MODE_SIG:
    case MODE_PSIG:
      if (!need(1) || !need_fn()) return false;
      out.push_back(fn->link(*a));
      break;
    default:
      break;
  }
  (void)start;
  return true;
}

}  // namespace

bool encode_instruction(const std::string& line, std::vector<uint16_t>& words, std::string* error) {
  std::vector<std::string> tok = tokenize(line);
  std::string err;
  if (tok.empty()) {
    err = "empty instruction";
  } else if (encode(tok, nullptr, words, err, 0)) {
    return true;
  }
  if (error) *error = err;
  return false;
}

std::string disassemble(const uint16_t* words, size_t count) {
  std::ostringstream out;
  size_t pos = 0;
  char buf[64];
  while (pos < count) {
    const uint16_t w = words[pos];
    const int mode = w & 0x7F, op = w >> 8;
    const size_t need = 1 + ((w & VM_SIZE_FLAG) ? 1 : 0) + static_cast<size_t>(vm_immediate_words(mode));
    if (pos + need > count) {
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
        std::snprintf(buf, sizeof buf, " %.9g", static_cast<double>(f));
        if (std::isnan(f)) std::snprintf(buf, sizeof buf, " 0x%08X", v);
      } else {
        std::snprintf(buf, sizeof buf, " #0x%08X", v);
      }
      out << buf;
    } else if (iw == 1) {
      int16_t s = static_cast<int16_t>(words[at]);
      if (mode == MODE_SIG || mode == MODE_PSIG) {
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
    std::vector<std::string> tok = tokenize(text);
    if (tok.empty()) continue;
    // Labels: "name:" alone or in front of an instruction.
    while (!tok.empty() && tok[0].size() > 1 && tok[0].back() == ':') {
      if (!fn) return fail("label outside a function");
      std::string label = tok[0].substr(0, tok[0].size() - 1);
      if (fn->labels.count(label)) return fail("label " + label + " defined twice");
      fn->labels[label] = fn->code.size();
      tok.erase(tok.begin());
    }
    if (tok.empty()) continue;
    const std::string& key = tok[0];
    if (key == "object") {
      if (tok.size() < 2) return fail("object needs a name");
      objects.push_back(std::make_unique<object_def>());
      obj = objects.back().get();
      obj->name = tok[1];
      obj->global = tok.size() > 2 && tok[2] == "global";
      fn = nullptr;
    } else if (key == "static" || key == "data") {
      long long v;
      if (!obj || tok.size() < 2 || !parse_int(tok[1], v)) return fail(key + " needs an object and a size");
      (key == "static" ? obj->static_size : obj->data_size) = static_cast<int>(v);
    } else if (key == "staticvar" || key == "datavar") {
      long long v;
      if (!obj || tok.size() < 4 || !parse_int(tok[3], v)) return fail(key + " needs a name, a type and an offset");
      (key == "staticvar" ? obj->static_vars : obj->data_vars).push_back(variable_def{tok[1], tok[2], static_cast<int>(v)});
    } else if (key == "func") {
      if (!obj || tok.size() < 2) return fail("func needs an object and a signature");
      const std::string& sig = tok[1];
      size_t open = sig.find('('), close = sig.rfind(')');
      if (open == std::string::npos || close != sig.size() - 1) return fail("bad signature " + sig);
      obj->functions.push_back(std::make_unique<function_def>());
      fn = obj->functions.back().get();
      fn->name = sig.substr(0, open);
      std::string params = sig.substr(open + 1, close - open - 1);
      size_t p = 0;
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
        } else if (tok[i] == "parmsize" && i + 1 < tok.size() && parse_int(tok[i + 1], v)) {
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
        if (!parse_int(tok[i], v)) return fail("bad word " + tok[i]);
        fn->code.push_back(static_cast<uint16_t>(v & 0xFFFF));
      }
    } else {
      if (!fn) return fail("instruction outside a function: " + key);
      std::string err;
      if (!encode(tok, fn, fn->code, err, line)) return fail(err);
    }
  }

  // Fix-ups: labels, then SFR operands given by signature.
  for (auto& o : objects) {
    for (auto& f : o->functions) {
      for (const fixup& fx : f->fixups) {
        line = fx.line;
        if (!fx.label.empty()) {
          auto it = f->labels.find(fx.label);
          if (it == f->labels.end()) return fail("unknown label " + fx.label);
          long long bytes = (static_cast<long long>(it->second) - static_cast<long long>(fx.end_word)) * 2;
          f->code[fx.word] = static_cast<uint16_t>(bytes & 0xFFFF);
        } else {
          object_def* target = nullptr;
          for (auto& t : objects) {
            if (t->name == fx.sfr_object) target = t.get();
          }
          if (!target) return fail("unknown object " + fx.sfr_object);
          int index = -1;
          for (size_t i = 0; i < target->functions.size(); ++i) {
            if (target->functions[i]->signature() == fx.sfr_function) index = static_cast<int>(i);
          }
          if (index < 0) return fail("unknown function " + fx.sfr_object + "::" + fx.sfr_function);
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
      int psize = f->param_size >= 0 ? f->param_size : sum + (f->member ? 4 : 0);
      body << " parmsize " << psize << " links " << f->links.size();
      for (const std::string& l : f->links) body << " " << index_of(l);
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
