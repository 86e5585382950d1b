#include "core/exn.hpp"

#include <cstring>

std::string exn_quote(const std::string& s) {
  std::string r;
  r.reserve(s.size() + 2);
  r += '"';
  for (unsigned char c : s) {
    switch (c) {
      case '"': r += "\\\""; break;
      case '\\': r += "\\\\"; break;
      case '\n': r += "\\n"; break;
      case '\t': r += "\\t"; break;
      case '\r': r += "\\r"; break;
      case '\b': r += "\\b"; break;
      default:
        if (c < 0x20 || c >= 0x7f) {
          char buf[5];
          buf[0] = '\\';
          buf[1] = char('0' + c / 100);
          buf[2] = char('0' + (c / 10) % 10);
          buf[3] = char('0' + c % 10);
          buf[4] = 0;
          r += buf;
        } else {
          r += char(c);
        }
    }
  }
  r += '"';
  return r;
}

std::string Exn::describe() const {
  if (args_.empty()) return name_;
  std::string r = name_ + "(";
  for (size_t i = 0; i < args_.size(); ++i) {
    if (i) r += ", ";
    if (auto* s = std::get_if<std::string>(&args_[i]))
      r += exn_quote(*s);
    else
      r += std::to_string(std::get<int64_t>(args_[i]));
  }
  r += ")";
  return r;
}

const char* Exn::what() const noexcept {
  try {
    if (what_.empty()) what_ = describe();
    return what_.c_str();
  } catch (...) {
    return "exception";
  }
}

Sys_error Sys_error::of_errno(const std::string& what, int err) {
  return Sys_error(what + ": " + std::strerror(err));
}

Failure file_error(std::string_view kind, std::string_view name, std::string_view problem) {
  std::string m;
  m.reserve(kind.size() + name.size() + problem.size() + 5);
  m.append(kind).append(" [").append(name).append("]: ").append(problem);
  return Failure(std::move(m));
}
