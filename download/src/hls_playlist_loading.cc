/*
 * Follows master playlists from a first body down to a media playlist, choosing one variant per
 * level and fetching it, until a media playlist parses or a limit or a loop refuses the lesson.
 * `read` holds every address seen, both as resolved and as reached after redirections, so a chain
 * returning to any of them is refused.
 */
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
      return RefusedError("the playlist at " + address + " is refused: " + parsed.Reason());
    }
    if (auto* media = std::get_if<MediaPlaylist>(&parsed.Value())) {
      return LoadedMediaPlaylist{std::move(*media), std::move(address)};
    }
    // Counted before fetching: with maxMasterLevels 2, a third master playlist is refused without
    // being followed.
    if (++masters > run.settings.maxMasterLevels) {
      return RefusedError("more than " + std::to_string(run.settings.maxMasterLevels) +
                          " levels of master playlists, the last at " + address);
    }
    const Variant* variant = ChooseVariant(std::get<MasterPlaylist>(parsed.Value()));
    if (variant == nullptr) {
      return RefusedError("the master playlist at " + address + " lists no variant");
    }
    const std::optional<std::string> next = ResolveUrl(address, variant->uri);
    if (!next) {
      return RefusedError("the variant " + variant->uri + " in " + address +
                          " is no http or https address");
    }
    if (read.contains(*next)) {
      return RefusedError("the master playlist at " + address + " leads back to " + *next);
    }
    Result<SmallBody> fetched = FetchSmall(run, *next, run.settings.maxPlaylistBytes);
    if (!fetched) {
      return fetched.Error();
    }
    // Checked again after the fetch, since a redirection can land on an address already read even
    // when the resolved one was new.
    if (read.contains(fetched.Value().finalUrl)) {
      return RefusedError("the master playlist at " + address + " leads back to " +
                          fetched.Value().finalUrl);
    }
    read.insert(*next);
    read.insert(fetched.Value().finalUrl);
    address = std::move(fetched.Value().finalUrl);
    body = std::move(fetched.Value().body);
  }
}

}  // namespace ch
