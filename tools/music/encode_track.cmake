# Encodes the web game's track: pads the loop, then encodes it with oggenc, adding the loop's
# length as a comment for the game's decoder to check.
#   cmake -DMUSICPAD=... -DOGGENC=... -DQUALITY=... -DTRACK=quenly2.wav -DOUTPUT=quenly2.ogg -P encode_track.cmake
# Run by the build (tools/music/CMakeLists.txt): the length is known only once the track is
# composed, so it passes from the padding tool to the encoder here. Writes OUTPUT whole or not at all.
set(padded ${OUTPUT}-padded.wav)
execute_process(COMMAND ${MUSICPAD} ${TRACK} ${padded}
  OUTPUT_VARIABLE comment OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT comment MATCHES "^[A-Z0-9_]+=[0-9]+$")
  file(REMOVE ${padded})
  message(FATAL_ERROR "Padding ${TRACK} failed: ${result}")
endif()
execute_process(COMMAND ${OGGENC} --quiet --quality=${QUALITY} --serial=1 --comment=${comment}
  --output=${OUTPUT}.partial ${padded} RESULT_VARIABLE result)
file(REMOVE ${padded})
if(NOT result EQUAL 0)
  file(REMOVE ${OUTPUT}.partial)
  message(FATAL_ERROR "oggenc failed on ${TRACK}: ${result}")
endif()
file(RENAME ${OUTPUT}.partial ${OUTPUT})
