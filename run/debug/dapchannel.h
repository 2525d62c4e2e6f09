// The Debug Adapter Protocol's framing: each message is a header block
// ("Content-Length: N", other fields ignored, an empty line) and N bytes of
// JSON.  The channel reads requests from one descriptor and writes
// responses and events to another, numbering what it sends.
#pragma once

#include <deque>
#include <nlohmann/json.hpp>
#include <string>

namespace vktrun {

class DapChannel {
 public:
  DapChannel(int in, int out) : in_(in), out_(out) {}

  // What came: a message (an object), something that is not one (the
  // reason in `problem`; the channel has skipped it), or the end of input.
  enum class Got { Message, Malformed, End };
  struct Item {
    Got got = Got::End;
    nlohmann::json message;
    std::string problem;
  };

  // The next item, waiting for it.
  Item Next();
  // Whether an item is at hand without waiting: reads what is waiting on
  // the descriptor, if anything.
  bool Ready();

  void Send(nlohmann::json message);
  void Respond(const nlohmann::json& request, bool success, nlohmann::json body = nullptr,
               const std::string& error = "");
  void Event(const std::string& event, nlohmann::json body = nullptr);

 private:
  // Turns the whole messages in the buffer into items.
  void Parse();
  // Reads once; false at the end of input.
  bool Fill();

  int in_, out_;
  std::string buffer_;
  std::deque<Item> items_;
  bool end_ = false;
  bool resync_ = false;  // after a bad header: skip to the next one
  long seq_ = 1;
};

// A string member of an object, or "" (no member, or not a string).
std::string JsonText(const nlohmann::json& object, const char* key);
// An integer member, or `otherwise`.
long JsonInt(const nlohmann::json& object, const char* key, long otherwise);

}  // namespace vktrun
