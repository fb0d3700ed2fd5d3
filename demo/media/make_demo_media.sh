#!/usr/bin/env bash
# Makes the demo course's videos into OUT_DIR: a few seconds of a moving test pattern with a sine
# tone, small (320x180, 10 frames a second), in every form the downloader takes:
#   clear/   HLS, MPEG-TS segments of about 1 s
#   aes/     the same segments encrypted with AES-128, the key changing in the middle: the first
#            key has an IV in the playlist, the second uses the segments' sequence numbers
#   fmp4/    HLS, fragmented MP4 segments after an initialisation section
#   master/  a master playlist of two variants (320x180 and 160x90), each a TS stream
#   plain.mp4  one plain MP4 file
# The keys are fixed: this is demo content, not a secret.
set -euo pipefail
out=${1:?usage: make_demo_media.sh OUT_DIR}
rm -rf "$out"
mkdir -p "$out"/{clear,aes,fmp4,master}

source_video() {  # WIDTH HEIGHT HERTZ
  echo -f lavfi -i "testsrc=size=${1}x${2}:rate=10" -f lavfi -i "sine=frequency=${3}:sample_rate=22050" \
    -t 3 -c:v libx264 -preset veryfast -crf 30 -pix_fmt yuv420p -g 10 -c:a aac -b:a 24k
}
encode() { ffmpeg -nostdin -y -v error "$@"; }
hls() {  # FOLDER PLAYLIST SEGMENT_PATTERN [more ffmpeg options...]
  local folder=$1 playlist=$2 pattern=$3
  shift 3
  encode "$@" -f hls -hls_time 1 -hls_playlist_type vod -hls_segment_filename "$folder/$pattern" \
    "$folder/$playlist"
}

# shellcheck disable=SC2046
hls "$out/clear" index.m3u8 'seg%d.ts' $(source_video 320 180 440)
# shellcheck disable=SC2046
hls "$out/fmp4" index.m3u8 'seg%d.m4s' $(source_video 320 180 523) \
  -hls_segment_type fmp4 -hls_fmp4_init_filename init.mp4
# shellcheck disable=SC2046
hls "$out/master" high.m3u8 'high%d.ts' $(source_video 320 180 659)
# shellcheck disable=SC2046
hls "$out/master" low.m3u8 'low%d.ts' $(source_video 160 90 659)
cat > "$out/master/index.m3u8" <<'PLAYLIST'
#EXTM3U
#EXT-X-VERSION:3
#EXT-X-STREAM-INF:BANDWIDTH=150000,RESOLUTION=160x90
low.m3u8
#EXT-X-STREAM-INF:BANDWIDTH=300000,RESOLUTION=320x180
high.m3u8
PLAYLIST
# shellcheck disable=SC2046
encode $(source_video 320 180 587) -movflags +faststart "$out/plain.mp4"

# AES-128: the clear segments encrypted, the first under key 1 with an explicit IV, the rest
# under key 2 with the IV taken from each segment's media sequence number (which starts at 0).
key1=000102030405060708090a0b0c0d0e0f
key2=f0e0d0c0b0a090807060504030201000
iv1=00000000000000000000000000000abc
hex_to_file() {  # HEX FILE
  # shellcheck disable=SC2059
  printf "$(printf '%s' "$1" | sed 's/../\\x&/g')" > "$2"
}
hex_to_file "$key1" "$out/aes/key1.key"
hex_to_file "$key2" "$out/aes/key2.key"
{
  echo '#EXTM3U'
  echo '#EXT-X-VERSION:3'
  echo '#EXT-X-TARGETDURATION:2'
  echo '#EXT-X-MEDIA-SEQUENCE:0'
  echo '#EXT-X-PLAYLIST-TYPE:VOD'
} > "$out/aes/index.m3u8"
segments=$(grep -c '^seg' "$out/clear/index.m3u8")
half=$((segments / 2))
index=0
while IFS= read -r line; do
  case "$line" in
    '#EXTINF:'*) duration=$line ;;
    seg*.ts)
      if [ "$index" -eq 0 ]; then
        echo "#EXT-X-KEY:METHOD=AES-128,URI=\"key1.key\",IV=0x$iv1" >> "$out/aes/index.m3u8"
        key=$key1 iv=$iv1
      fi
      if [ "$index" -ge "$half" ]; then
        [ "$index" -eq "$half" ] && echo '#EXT-X-KEY:METHOD=AES-128,URI="key2.key"' >> "$out/aes/index.m3u8"
        key=$key2 iv=$(printf '%032x' "$index")
      fi
      openssl enc -aes-128-cbc -K "$key" -iv "$iv" -in "$out/clear/$line" -out "$out/aes/$line"
      printf '%s\n%s\n' "$duration" "$line" >> "$out/aes/index.m3u8"
      index=$((index + 1))
      ;;
  esac
done < "$out/clear/index.m3u8"
echo '#EXT-X-ENDLIST' >> "$out/aes/index.m3u8"
