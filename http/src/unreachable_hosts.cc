/*
 * Keeps a process-wide map from connection key to the failure that made it unreachable and the
 * time that memory lapses, guarded by one mutex. ConnectionKey names where a request connects,
 * RememberUnreachable stores an entry, and RecentlyUnreachable returns it until it lapses.
 */
#include "unreachable_hosts.h"

#include <chrono>
#include <map>
#include <mutex>

#include "curl_handles.h"

namespace ch {
namespace {

using Clock = std::chrono::steady_clock;

struct Remembered {
  PageOutcome outcome;
  Clock::time_point until;
};

struct Memory {
  std::mutex mutex;
  std::map<std::string, Remembered> hosts;
};

// Never destroyed: workers that the program does not wait for may still ask at its end.
Memory& TheMemory() {
  static auto* memory = new Memory;
  return *memory;
}

std::string UrlPart(CURLU* url, CURLUPart part, unsigned int flags) {
  char* text = nullptr;
  // An unreadable part gives "", so a key can come out as ":80".
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK) {
    return "";
  }
  std::string value(text);
  curl_free(text);
  return value;
}

}  // namespace

std::string ConnectionKey(CURLU* url, const std::string& proxy) {
  if (!proxy.empty()) {
    return "proxy " + proxy;
  }
  return UrlPart(url, CURLUPART_HOST, 0) + ":" + UrlPart(url, CURLUPART_PORT, CURLU_DEFAULT_PORT);
}

std::string ConnectionKey(const std::string& url, const std::string& proxy) {
  if (!proxy.empty()) {
    return "proxy " + proxy;
  }
  UrlHandle parsed(curl_url());
  if (parsed == nullptr || url.empty() ||
      curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return "";
  }
  return ConnectionKey(parsed.get(), proxy);
}

void RememberUnreachable(const std::string& key, const PageOutcome& outcome, int seconds) {
  // An empty key, as ConnectionKey gives for an unreadable address, is never stored.
  if (seconds <= 0 || key.empty()) {
    return;
  }
  Memory& memory = TheMemory();
  std::lock_guard lock(memory.mutex);
  // A later failure replaces the entry and restarts its time.
  memory.hosts[key] = {outcome, Clock::now() + std::chrono::seconds(seconds)};
}

std::optional<PageOutcome> RecentlyUnreachable(const std::string& key) {
  Memory& memory = TheMemory();
  std::lock_guard lock(memory.mutex);
  const auto found = memory.hosts.find(key);
  if (found == memory.hosts.end()) {
    return std::nullopt;
  }
  // A lapsed entry is only removed when it is looked up.
  if (Clock::now() >= found->second.until) {
    memory.hosts.erase(found);
    return std::nullopt;
  }
  return found->second.outcome;
}

void ForgetUnreachableHosts() {
  Memory& memory = TheMemory();
  std::lock_guard lock(memory.mutex);
  memory.hosts.clear();
}

bool MeansUnreachable(PageFailure failure) {
  return failure == PageFailure::kHostNotFound || failure == PageFailure::kCannotConnect ||
         failure == PageFailure::kConnectTimedOut;
}

}  // namespace ch
