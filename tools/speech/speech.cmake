# Speaking practice: pocketsphinx and the packaged model, made into the build's assets.
pkg_check_modules(POCKETSPHINX REQUIRED pocketsphinx sphinxbase)
# Debian's sphinxbase.pc names an include folder that the package does not make: keep those that exist.
set(pocketsphinx_includes)
foreach(d ${POCKETSPHINX_INCLUDE_DIRS})
  if(IS_DIRECTORY ${d})
    list(APPEND pocketsphinx_includes ${d})
  endif()
endforeach()
add_library(quillo_pocketsphinx INTERFACE)
target_include_directories(quillo_pocketsphinx SYSTEM INTERFACE ${pocketsphinx_includes})
target_link_libraries(quillo_pocketsphinx INTERFACE ${POCKETSPHINX_LINK_LIBRARIES})
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(QUILLO_SPEECH_MODEL_SOURCE "/usr/share/pocketsphinx/model/en-us" CACHE PATH "pocketsphinx-en-us's model folder")
set(QUILLO_SPEECH_ASSETS "${CMAKE_BINARY_DIR}/assets/speech")
# Only what the decoder reads: the acoustic model without its README, and the dictionary cut
# to the words of the cards.
set(speech_model_files feat.params mdef means noisedict sendump transition_matrices variances)
set(speech_outputs ${QUILLO_SPEECH_ASSETS}/words.dict)
set(speech_copy_commands)
foreach(f ${speech_model_files})
  list(APPEND speech_outputs ${QUILLO_SPEECH_ASSETS}/en-us/${f})
  list(APPEND speech_copy_commands COMMAND ${CMAKE_COMMAND} -E copy_if_different
       ${QUILLO_SPEECH_MODEL_SOURCE}/en-us/${f} ${QUILLO_SPEECH_ASSETS}/en-us/${f})
endforeach()
file(GLOB speech_card_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/content/vocabulary/*.json)
add_custom_command(OUTPUT ${speech_outputs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QUILLO_SPEECH_ASSETS}/en-us
  ${speech_copy_commands}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/speech/cut_dict.py
          --cards ${CMAKE_SOURCE_DIR}/assets/content/vocabulary
          --dict ${QUILLO_SPEECH_MODEL_SOURCE}/cmudict-en-us.dict
          --extra ${CMAKE_SOURCE_DIR}/tools/speech/extra.dict --out ${QUILLO_SPEECH_ASSETS}/words.dict
  DEPENDS ${speech_card_sources} ${CMAKE_SOURCE_DIR}/tools/speech/cut_dict.py
          ${CMAKE_SOURCE_DIR}/tools/speech/extra.dict
  COMMENT "Packaging the speech model"
  VERBATIM)
add_custom_target(quillo_speech_model ALL DEPENDS ${speech_outputs})
target_link_libraries(quillo_platform PUBLIC quillo_pocketsphinx)
add_dependencies(quillo quillo_speech_model)
# Tests and benchmarks read the packaged model from the build's assets.
function(quillo_speech_tests_need_model)
  quillo_tests_need(quillo_speech_model)
  if(TARGET quillo_bench)
    add_dependencies(quillo_bench quillo_speech_model speech_voices)
  endif()
  foreach(t test_speech test_e2e)
    if(TARGET ${t})
      add_dependencies(${t} speech_voices)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL quillo_speech_tests_need_model)

# The answers' sounds, from their notes.
set(practice_sounds)
foreach(s well_done almost)
  set(out ${CMAKE_BINARY_DIR}/assets/sounds/practice_${s}.ogg)
  add_custom_command(OUTPUT ${out}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/clips/make_chime.py
      ${CMAKE_SOURCE_DIR}/assets/content/practice/${s}.json ${out}
    DEPENDS ${CMAKE_SOURCE_DIR}/assets/content/practice/${s}.json ${CMAKE_SOURCE_DIR}/tools/clips/make_chime.py
    VERBATIM)
  list(APPEND practice_sounds ${out})
endforeach()
add_custom_target(practice_sounds ALL DEPENDS ${practice_sounds})
add_dependencies(quillo_speech_model practice_sounds)

# The test voices: the card words said by voices the app did not bake (remade only when missing).
find_program(FLITE_PROGRAM flite REQUIRED)
find_program(ESPEAK_PROGRAM espeak-ng REQUIRED)
find_program(SOX_PROGRAM sox REQUIRED)
set(QUILLO_SPEECH_VOICES "${CMAKE_BINARY_DIR}/speech-voices")
add_custom_command(OUTPUT ${QUILLO_SPEECH_VOICES}/index.json
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/speech/render_voices.py
          --cards ${CMAKE_SOURCE_DIR}/assets/content/vocabulary --out ${QUILLO_SPEECH_VOICES} -j 4
  DEPENDS ${speech_card_sources} ${CMAKE_SOURCE_DIR}/tests/speech/render_voices.py
  COMMENT "Rendering the test voices"
  VERBATIM)
add_custom_target(speech_voices DEPENDS ${QUILLO_SPEECH_VOICES}/index.json)
