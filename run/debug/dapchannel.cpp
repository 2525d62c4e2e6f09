/*
 * Reads Debug Adapter Protocol messages from one descriptor into a byte buffer, cuts the buffer
 * into header-and-body items and queues them, and writes responses and events with rising sequence
 * numbers to another descriptor. Next blocks, alternating Fill (one read) and Parse until an item
 * is queued or the input has ended. Ready reads at most once, and only when poll says bytes are
 * waiting, so the run loop can look for requests without stalling. After a bad header Parse sets
 * resync_ and drops bytes up to the next "Content-Length:", so one broken message does not cost
 * the ones after it.
 */
#include "run/debug/dapchannel.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vktrun {
namespace {

// A header block or a message longer than this is refused: no request
// comes near it, and a wrong length must not make the adapter wait for
// gigabytes.
constexpr std::size_t kMaxHeader = 8192;
// 16 shifted left by 20 is 16,777,216 bytes (16 MiB).
constexpr std::size_t kMaxBody = 16u << 20;

}  // namespace

std::string JsonText(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return "";
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

long JsonInt(const nlohmann::json& object, const char* key, long otherwise) {
  if (!object.is_object()) return otherwise;
  auto it = object.find(key);
  // A floating-point member such as 3.0 is not an integer to the library and gives `otherwise`.
  return it != object.end() && it->is_number_integer() ? it->get<long>() : otherwise;
}

bool DapChannel::Fill() {
  // One read takes up to 64 KiB and may bring part of a message or several; Parse sorts them out.
  char buf[65536];
  for (;;) {
    ssize_t n = read(in_, buf, sizeof buf);
    // A read cut short by a signal is retried; zero bytes (end of file) or any other error ends
    // the input for good.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      end_ = true;
      return false;
    }
    buffer_.append(buf, static_cast<std::size_t>(n));
    return true;
  }
}

void DapChannel::Parse() {
  static const std::string kField = "Content-Length:";
  for (;;) {
    if (resync_) {
      // Skipping to the next field name drops whatever lies before it, bytes of a broken message
      // included.
      std::size_t at = buffer_.find(kField);
      if (at == std::string::npos) {
        // Keep what could be the start of the next header.
        if (buffer_.size() > kField.size()) buffer_.erase(0, buffer_.size() - kField.size());
        return;
      }
      buffer_.erase(0, at);
      resync_ = false;
    }
    // The header block ends at the first empty line; until one arrives the header is taken as
    // incomplete, for up to kMaxHeader bytes.
    std::size_t end = buffer_.find("\r\n\r\n");
    if (end == std::string::npos) {
      if (buffer_.size() > kMaxHeader) {
        items_.push_back({Got::Malformed, nullptr, "a header without its end (an empty line)"});
        buffer_.clear();
        resync_ = true;
      }
      return;
    }
    std::string header = buffer_.substr(0, end);
    std::size_t length = 0;
    std::string problem = "a header without Content-Length";
    // Testing at <= header.size() lets a last line without CRLF be examined; a later
    // Content-Length line overrides an earlier valid one, and a bad one stops the scan.
    for (std::size_t at = 0; at <= header.size();) {
      std::size_t eol = header.find("\r\n", at);
      if (eol == std::string::npos) eol = header.size();
      std::string line = header.substr(at, eol - at);
      at = eol + 2;
      if (strncasecmp(line.c_str(), kField.c_str(), kField.size()) != 0) continue;
      std::string value = line.substr(kField.size());
      value.erase(0, value.find_first_not_of(' '));
      while (!value.empty() && value.back() == ' ') value.pop_back();
      // At most nine digits keeps stoul far from overflow; 999,999,999 still exceeds kMaxBody and
      // is refused by the test that follows.
      bool digits = !value.empty() && value.size() <= 9 && value.find_first_not_of("0123456789") == std::string::npos;
      if (!digits || std::stoul(value) > kMaxBody) {
        problem = "a bad Content-Length '" + value.substr(0, 40) + "'";
        length = 0;
        break;
      }
      length = std::stoul(value);
      problem.clear();
    }
    if (!problem.empty()) {
      items_.push_back({Got::Malformed, nullptr, problem});
      // Only the header is dropped here; resync_ makes the next pass skip to the next
      // "Content-Length:" in whatever follows.
      buffer_.erase(0, end + 4);
      resync_ = true;
      continue;
    }
    // The whole body must be buffered: a header ending at 40 (end == 40) with Content-Length 120
    // needs 40 + 4 + 120 = 164 bytes.
    if (buffer_.size() < end + 4 + length) return;
    std::string body = buffer_.substr(end + 4, length);
    buffer_.erase(0, end + 4 + length);
    // With exceptions off, parse returns a discarded value for bad JSON instead of throwing.
    nlohmann::json message = nlohmann::json::parse(body, nullptr, false);
    if (message.is_discarded())
      items_.push_back({Got::Malformed, nullptr, "a message that is not valid JSON"});
    else if (!message.is_object() || JsonText(message, "type").empty())
      items_.push_back({Got::Malformed, nullptr, "a message that is not an object with a type"});
    else
      items_.push_back({Got::Message, std::move(message), ""});
  }
}

DapChannel::Item DapChannel::Next() {
  Parse();
  // Loops until Parse queues an item or Fill meets the end; Malformed items count too, so the
  // caller sees each skipped message.
  while (items_.empty() && !end_) {
    if (Fill()) Parse();
  }
  // An empty queue here means the input has ended: the default Item, whose got is Got::End.
  if (items_.empty()) return {};
  Item item = std::move(items_.front());
  items_.pop_front();
  return item;
}

bool DapChannel::Ready() {
  if (!items_.empty() || end_) return true;
  pollfd p{in_, POLLIN, 0};
  // A zero timeout only checks; a hangup or error counts as ready so that the read that follows
  // can discover the end.
  if (poll(&p, 1, 0) <= 0 || (p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) return false;
  if (Fill()) Parse();
  return !items_.empty() || end_;
}

void DapChannel::Send(nlohmann::json message) {
  // Numbers start at 1 and grow by one for each message sent, responses and events alike.
  message["seq"] = seq_++;
  // The program's text need not be UTF-8: bytes that are not come out as
  // U+FFFD rather than stopping the adapter.
  std::string body = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string all = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  for (std::size_t at = 0; at < all.size();) {
    ssize_t n = write(out_, all.data() + at, all.size() - at);
    if (n < 0 && errno == EINTR) continue;
    // A failed write drops the rest of this message without a report.
    if (n <= 0) return;  // the client has gone; its end of input follows
    at += static_cast<std::size_t>(n);
  }
}

void DapChannel::Respond(const nlohmann::json& request, bool success, nlohmann::json body, const std::string& error) {
  // request_seq echoes the request's seq (0 when it has none) and command its command; a failure
  // carries only the message, never the body.
  nlohmann::json r = {{"type", "response"},
                      {"request_seq", JsonInt(request, "seq", 0)},
                      {"command", JsonText(request, "command")},
                      {"success", success}};
  if (!success) {
    r["message"] = error;
  } else if (!body.is_null()) {
    r["body"] = std::move(body);
  }
  Send(std::move(r));
}

void DapChannel::Event(const std::string& event, nlohmann::json body) {
  nlohmann::json e = {{"type", "event"}, {"event", event}};
  if (!body.is_null()) e["body"] = std::move(body);
  Send(std::move(e));
}

}  // namespace vktrun
