# Sample media made with ffmpeg at build time, for the video tests and the
# local backend's sample catalogue. Nothing here is committed.
#   ${REELVANE_MEDIA_DIR}/sample_10s.mp4      10 s, 320x180 H.264 + AAC, faststart
#   ${REELVANE_MEDIA_DIR}/hls/index.m3u8       the same as HLS, 2 s MPEG-TS segments
#   ${REELVANE_MEDIA_DIR}/not_video.mp4        a text file with a video name
# Depend on the target reelvane_test_media.
set(REELVANE_MEDIA_DIR ${CMAKE_BINARY_DIR}/media)
find_program(FFMPEG_PROGRAM ffmpeg REQUIRED)

add_custom_command(
  OUTPUT ${REELVANE_MEDIA_DIR}/sample_10s.mp4
  COMMAND ${CMAKE_COMMAND} -E make_directory ${REELVANE_MEDIA_DIR}
  COMMAND ${FFMPEG_PROGRAM} -nostdin -loglevel error -y
          -f lavfi -i testsrc2=size=320x180:rate=25:duration=10
          -f lavfi -i sine=frequency=440:sample_rate=44100:duration=10
          -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 50 -keyint_min 50 -sc_threshold 0
          -c:a aac -b:a 64k -shortest -movflags +faststart
          ${REELVANE_MEDIA_DIR}/sample_10s.mp4
  VERBATIM)

add_custom_command(
  OUTPUT ${REELVANE_MEDIA_DIR}/hls/index.m3u8
  COMMAND ${CMAKE_COMMAND} -E make_directory ${REELVANE_MEDIA_DIR}/hls
  COMMAND ${FFMPEG_PROGRAM} -nostdin -loglevel error -y
          -i ${REELVANE_MEDIA_DIR}/sample_10s.mp4 -c copy
          -f hls -hls_time 2 -hls_list_size 0 -hls_playlist_type vod
          -hls_segment_filename ${REELVANE_MEDIA_DIR}/hls/seg_%03d.ts
          ${REELVANE_MEDIA_DIR}/hls/index.m3u8
  DEPENDS ${REELVANE_MEDIA_DIR}/sample_10s.mp4
  VERBATIM)

file(MAKE_DIRECTORY ${REELVANE_MEDIA_DIR})
file(WRITE ${REELVANE_MEDIA_DIR}/not_video.mp4 "this is not a video\n")

add_custom_target(reelvane_test_media ALL
  DEPENDS ${REELVANE_MEDIA_DIR}/sample_10s.mp4 ${REELVANE_MEDIA_DIR}/hls/index.m3u8)
