# Sample media made with ffmpeg at build time, for the video tests and the
# local backend's sample catalogue. Nothing here is committed.
#   ${REELVANE_MEDIA_DIR}/sample_10s.mp4      10 s, 320x180 H.264 + AAC, faststart
#   ${REELVANE_MEDIA_DIR}/hls/index.m3u8       the same as HLS, 2 s MPEG-TS segments
#   ${REELVANE_MEDIA_DIR}/not_video.mp4        a text file with a video name
#   ${REELVANE_MEDIA_DIR}/live/<channel>/index.m3u8   one live TV stream per sample
#                                              channel, each with its own picture and tone;
#                                              musica-latina has two audio renditions,
#                                              the second one marked DEFAULT=YES
# Depend on the target reelvane_test_media.
set(REELVANE_MEDIA_DIR ${CMAKE_BINARY_DIR}/media)
find_program(FFMPEG_PROGRAM ffmpeg REQUIRED)

# A faststart MP4 of ffmpeg's test picture and a sine tone, with a key frame
# every two seconds:
#   reelvane_test_video(<file> SIZE WxH RATE fps SECONDS s AUDIO_RATE hz AUDIO_BITRATE b)
function(reelvane_test_video file)
  cmake_parse_arguments(V "" "SIZE;RATE;SECONDS;AUDIO_RATE;AUDIO_BITRATE" "" ${ARGN})
  math(EXPR gop "${V_RATE} * 2")
  get_filename_component(dir ${file} DIRECTORY)
  add_custom_command(
    OUTPUT ${file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${FFMPEG_PROGRAM} -nostdin -loglevel error -y
            -f lavfi -i testsrc2=size=${V_SIZE}:rate=${V_RATE}:duration=${V_SECONDS}
            -f lavfi -i sine=frequency=440:sample_rate=${V_AUDIO_RATE}:duration=${V_SECONDS}
            -c:v libx264 -preset veryfast -pix_fmt yuv420p -g ${gop} -keyint_min ${gop} -sc_threshold 0
            -c:a aac -b:a ${V_AUDIO_BITRATE} -shortest -movflags +faststart
            ${file}
    VERBATIM)
endfunction()

# The same streams cut into an HLS playlist <dir>/index.m3u8 without
# re-encoding: reelvane_test_hls(<source> <dir> <segment seconds>)
function(reelvane_test_hls source dir segment)
  add_custom_command(
    OUTPUT ${dir}/index.m3u8
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${FFMPEG_PROGRAM} -nostdin -loglevel error -y
            -i ${source} -c copy
            -f hls -hls_time ${segment} -hls_list_size 0 -hls_playlist_type vod
            -hls_segment_filename ${dir}/seg_%03d.ts
            ${dir}/index.m3u8
    DEPENDS ${source}
    VERBATIM)
endfunction()

reelvane_test_video(${REELVANE_MEDIA_DIR}/sample_10s.mp4 SIZE 320x180 RATE 25 SECONDS 10
                    AUDIO_RATE 44100 AUDIO_BITRATE 64k)
reelvane_test_hls(${REELVANE_MEDIA_DIR}/sample_10s.mp4 ${REELVANE_MEDIA_DIR}/hls 2)

set(REELVANE_LIVE_CHANNELS
  noticias-24 red-bull-tv cine-clasico telemundo-internacional deportes-max kids-fun
  mundo-docs premium-cinema sky-news canal-mayusculas
  telemundo-accion-hd red-bull-tv-hd sky-news-hd hbo-plus-hd)
set(live_outputs)
set(live_index 0)
foreach(channel IN LISTS REELVANE_LIVE_CHANNELS)
  math(EXPR hue "${live_index} * 26")
  math(EXPR tone "300 + ${live_index} * 40")
  set(dir ${REELVANE_MEDIA_DIR}/live/${channel})
  add_custom_command(
    OUTPUT ${dir}/index.m3u8
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${FFMPEG_PROGRAM} -nostdin -loglevel error -y
            -f lavfi -i testsrc2=size=320x180:rate=25:duration=8,hue=h=${hue}
            -f lavfi -i sine=frequency=${tone}:sample_rate=44100:duration=8
            -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 50 -keyint_min 50 -sc_threshold 0
            -c:a aac -b:a 48k -shortest
            -f hls -hls_time 2 -hls_list_size 0 -hls_playlist_type vod
            -hls_segment_filename ${dir}/seg_%03d.ts ${dir}/index.m3u8
    VERBATIM)
  list(APPEND live_outputs ${dir}/index.m3u8)
  math(EXPR live_index "${live_index} + 1")
endforeach()

# Two audio renditions: "es" first (DEFAULT=NO), "en" second (DEFAULT=YES).
set(dir ${REELVANE_MEDIA_DIR}/live/musica-latina)
add_custom_command(
  OUTPUT ${dir}/index.m3u8
  COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
  COMMAND ${FFMPEG_PROGRAM} -nostdin -loglevel error -y
          -f lavfi -i testsrc2=size=320x180:rate=25:duration=8,hue=h=200
          -f lavfi -i sine=frequency=440:sample_rate=44100:duration=8
          -f lavfi -i sine=frequency=880:sample_rate=44100:duration=8
          -map 0:v -map 1:a -map 2:a
          -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 50 -keyint_min 50 -sc_threshold 0
          -c:a aac -b:a 48k
          -f hls -hls_time 2 -hls_list_size 0 -hls_playlist_type vod
          -master_pl_name index.m3u8
          -var_stream_map "v:0,agroup:aud,name:video a:0,agroup:aud,language:es,name:es a:1,agroup:aud,language:en,name:en,default:yes"
          -hls_segment_filename ${dir}/%v_%03d.ts ${dir}/%v.m3u8
  VERBATIM)
list(APPEND live_outputs ${dir}/index.m3u8)

file(MAKE_DIRECTORY ${REELVANE_MEDIA_DIR})
file(WRITE ${REELVANE_MEDIA_DIR}/not_video.mp4 "this is not a video\n")

add_custom_target(reelvane_test_media ALL
  DEPENDS ${REELVANE_MEDIA_DIR}/sample_10s.mp4 ${REELVANE_MEDIA_DIR}/hls/index.m3u8 ${live_outputs})

# The hls.js release the live TV page loads, served by the local backend at
# /site/cdn/hls.min.js (scripts/deps installs it from the npm registry).
set(REELVANE_CDN_DIR ${CMAKE_BINARY_DIR}/cdn)
reelvane_npm_package_hints(hls_hints hls.js/dist)
find_file(REELVANE_HLS_JS hls.min.js HINTS ${hls_hints} NO_DEFAULT_PATH)
if(REELVANE_HLS_JS)
  add_custom_command(
    OUTPUT ${REELVANE_CDN_DIR}/hls.min.js
    COMMAND ${CMAKE_COMMAND} -E make_directory ${REELVANE_CDN_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${REELVANE_HLS_JS} ${REELVANE_CDN_DIR}/hls.min.js
    DEPENDS ${REELVANE_HLS_JS})
  add_custom_target(reelvane_cdn_files ALL DEPENDS ${REELVANE_CDN_DIR}/hls.min.js)
  add_dependencies(reelvane_test_media reelvane_cdn_files)
else()
  message(WARNING "hls.js is not installed (scripts/deps installs it): live TV plays nothing locally")
endif()
