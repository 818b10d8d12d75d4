# The lesson's clips, made at build time from the lesson content with ffmpeg, festival and the
# bake tool's colour emoji (tools/clips/make_clip.py) into <build>/assets/video/<clip>.webm.
# Made again when the content, the script or the bake tool changes.
find_program(QUILLO_FFMPEG ffmpeg REQUIRED)
find_program(QUILLO_TEXT2WAVE text2wave REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(QUILLO_LESSON_CONTENT ${CMAKE_SOURCE_DIR}/assets/content/lesson/clips.json)
set(QUILLO_CLIP_SCRIPT ${CMAKE_SOURCE_DIR}/tools/clips/make_clip.py)
set(QUILLO_CLIP_DIR ${CMAKE_BINARY_DIR}/assets/video)
set(QUILLO_LESSON_CLIPS intro_2 activity_1)

set(lesson_clip_files)
foreach(clip ${QUILLO_LESSON_CLIPS})
  set(out ${QUILLO_CLIP_DIR}/${clip}.webm)
  add_custom_command(OUTPUT ${out}
    # A sanitizer build's bake must not fail on what the font libraries keep until exit.
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
      ${Python3_EXECUTABLE} ${QUILLO_CLIP_SCRIPT} ${QUILLO_LESSON_CONTENT} ${clip} ${out} ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:quillo_bake>
    DEPENDS ${QUILLO_LESSON_CONTENT} ${QUILLO_CLIP_SCRIPT} quillo_bake
    COMMENT "Lesson clip ${clip}"
    VERBATIM)
  list(APPEND lesson_clip_files ${out})
endforeach()
add_custom_target(lesson_clips ALL DEPENDS ${lesson_clip_files})

# The lesson's success sound, from its notes (tools/clips/make_chime.py) into
# <build>/assets/sounds/lesson_success.ogg; the document names it.
set(lesson_chime ${CMAKE_BINARY_DIR}/assets/sounds/lesson_success.ogg)
add_custom_command(OUTPUT ${lesson_chime}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/clips/make_chime.py
    ${CMAKE_SOURCE_DIR}/assets/content/lesson/success_chime.json ${lesson_chime}
  DEPENDS ${CMAKE_SOURCE_DIR}/assets/content/lesson/success_chime.json ${CMAKE_SOURCE_DIR}/tools/clips/make_chime.py
  COMMENT "Lesson success sound"
  VERBATIM)
# The interface's sounds (a tap, success, try again, a stamp's ding), from their notes in
# assets/content/ui into <build>/assets/sounds/ui_<name>.ogg; platform/scene/feedback.cpp names them.
set(ui_sound_files)
foreach(name tap success try_again stamp)
  set(out ${CMAKE_BINARY_DIR}/assets/sounds/ui_${name}.ogg)
  add_custom_command(OUTPUT ${out}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/clips/make_chime.py
      ${CMAKE_SOURCE_DIR}/assets/content/ui/${name}.json ${out}
    DEPENDS ${CMAKE_SOURCE_DIR}/assets/content/ui/${name}.json ${CMAKE_SOURCE_DIR}/tools/clips/make_chime.py
    COMMENT "Interface sound ${name}"
    VERBATIM)
  list(APPEND ui_sound_files ${out})
endforeach()
add_custom_target(lesson_sounds ALL DEPENDS ${lesson_chime} ${ui_sound_files})

# The lesson's drawings of landmarks no emoji shows (tools/bake/landmark.cpp), drawn by the bake
# tool into <build>/assets/lesson/<name>.png; the lesson document names them as pictures.
set(QUILLO_LESSON_PICTURES eiffel_tower grand_canyon christ_the_redeemer sydney_opera_house great_wall)
set(lesson_picture_files)
foreach(name ${QUILLO_LESSON_PICTURES})
  set(out ${CMAKE_BINARY_DIR}/assets/lesson/${name}.png)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/assets/lesson
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
      ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:quillo_bake> --landmark ${name} --png ${out} --side 512
    DEPENDS quillo_bake ${CMAKE_SOURCE_DIR}/tools/bake/landmark.cpp
    COMMENT "Lesson picture ${name}"
    VERBATIM)
  list(APPEND lesson_picture_files ${out})
endforeach()
add_custom_target(lesson_pictures ALL DEPENDS ${lesson_picture_files})
