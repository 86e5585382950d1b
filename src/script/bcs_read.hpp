// What the BCS grammar builds while it reduces: the records of the script
// being read, kept in the running read so that the parser's values stay
// small.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "script/bcs.hpp"
#include "script/script_lex.hpp"

namespace Bcs_read {

inline void report(std::string_view message) { Script_lex::report("PARSE", message); }

class Reader {
 public:
  Reader();
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // The fields of a trigger read before its object.
  struct trigger_tail {
    bool negated = false;
    int32_t i2 = 0, i3 = 0;
    Bcs::point point;
    std::string_view s1, s2;
  };
  trigger_tail tail;
  std::vector<int32_t> numbers;  // of the objects being read

  // An object from the numbers from `first` (its layout by their count)
  // and after `after`.
  void end_object(size_t first, const std::optional<Bcs::rect>& r, std::string_view name, size_t after);
  void end_trigger(int32_t id, int32_t i1);
  // The three objects read last are its objects; a missing string is the
  // name of the second or third object.
  void end_action(int32_t id, int32_t i1, Bcs::point p, int32_t i2, int32_t i3, std::optional<std::string_view> s1,
                  std::optional<std::string_view> s2);
  void end_response(int32_t weight);
  void end_block();
  Bcs::bcs_script take_script() { return std::move(script_); }

 private:
  std::vector<Bcs::object_param> objects_;
  std::vector<Bcs::bcs_trigger> triggers_;
  std::vector<Bcs::bcs_action> actions_;
  std::vector<Bcs::response> responses_;
  Bcs::bcs_script script_;
  Reader* outer_;
};

// The innermost running read.
Reader& reader();

}  // namespace Bcs_read
