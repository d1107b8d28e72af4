# Draws the setup pictures into OUTPUT and compares them with the committed
# ones in COMMITTED, as pictures (see picturecomparison.h).
file(REMOVE_RECURSE ${OUTPUT})
execute_process(COMMAND ${GENERATOR} --setup ${OUTPUT} RESULT_VARIABLE drawn)
if(NOT drawn EQUAL 0)
    message(FATAL_ERROR "the generator failed: ${drawn}")
endif()
execute_process(COMMAND ${COMPARE} ${OUTPUT} ${COMMITTED}
                RESULT_VARIABLE differs OUTPUT_VARIABLE differences)
if(NOT differs EQUAL 0)
    message(FATAL_ERROR "${differences}the committed setup pictures differ from what the generator draws; run the target regenerate_setup_pictures")
endif()
