// A lesson whose address gives an HLS playlist: master playlists followed to the chosen variant,
// keys fetched once per address, missing pieces fetched N at a time, decrypted, checked and
// staged while the remux reads them into the final MP4.
#pragma once

#include <string>

#include "download/hls_playlist.h"
#include "lesson_run.h"

namespace ch {

struct LoadedMediaPlaylist {
  MediaPlaylist playlist;
  std::string address;  // where it was read from, after redirections
};

// Reads `body` (fetched from `address`) and follows master playlists to a media playlist: at
// most `settings.maxMasterLevels` of them, refused when one leads back to an address already
// read.
Result<LoadedMediaPlaylist> LoadMediaPlaylist(LessonRun& run, std::string body,
                                              std::string address);

// Downloads the lesson into its final file; its staging stays for a later run unless it is done.
Status DownloadHls(LessonRun& run, std::string body, std::string address);

}  // namespace ch
