# The lesson's clips, made at build time from the lesson content with ffmpeg and festival
# (tools/clips/make_clip.py) into <build>/assets/video/<clip>.webm. Made again only when the
# content or the script changes.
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
    COMMAND ${Python3_EXECUTABLE} ${QUILLO_CLIP_SCRIPT} ${QUILLO_LESSON_CONTENT} ${clip} ${out}
    DEPENDS ${QUILLO_LESSON_CONTENT} ${QUILLO_CLIP_SCRIPT}
    COMMENT "Lesson clip ${clip}"
    VERBATIM)
  list(APPEND lesson_clip_files ${out})
endforeach()
add_custom_target(lesson_clips ALL DEPENDS ${lesson_clip_files})
