#include <set>

#include "hls_download.h"
#include "http/url_resolve.h"

namespace ch {

Result<LoadedMediaPlaylist> LoadMediaPlaylist(LessonRun& run, std::string body,
                                              std::string address) {
  std::set<std::string> read = {address};
  int masters = 0;
  for (;;) {
    Result<Playlist> parsed = ParsePlaylist(body);
    if (!parsed) {
      return Failure{"the playlist at " + address + " is refused: " + parsed.Reason()};
    }
    if (auto* media = std::get_if<MediaPlaylist>(&parsed.Value())) {
      return LoadedMediaPlaylist{std::move(*media), std::move(address)};
    }
    if (++masters > run.settings.maxMasterLevels) {
      return Failure{"more than " + std::to_string(run.settings.maxMasterLevels) +
                     " levels of master playlists, the last at " + address};
    }
    const Variant* variant = ChooseVariant(std::get<MasterPlaylist>(parsed.Value()));
    if (variant == nullptr) {
      return Failure{"the master playlist at " + address + " lists no variant"};
    }
    const std::optional<std::string> next = ResolveUrl(address, variant->uri);
    if (!next) {
      return Failure{"the variant " + variant->uri + " in " + address +
                     " is no http or https address"};
    }
    if (read.contains(*next)) {
      return Failure{"the master playlist at " + address + " leads back to " + *next};
    }
    BufferSink sink(*next, run.settings.maxPlaylistBytes, run.cancel);
    if (Status fetched = FetchInto(run, sink); !fetched) {
      return Failure{fetched.Reason()};
    }
    if (read.contains(sink.FinalUrl())) {
      return Failure{"the master playlist at " + address + " leads back to " + sink.FinalUrl()};
    }
    read.insert(*next);
    read.insert(sink.FinalUrl());
    address = sink.FinalUrl();
    body = sink.TakeBody();
  }
}

}  // namespace ch
