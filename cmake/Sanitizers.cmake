# QUILLON_SANITIZE=address builds everything, JUCE's modules included, under AddressSanitizer and
# UndefinedBehaviorSanitizer with the two float checks GCC's "undefined" leaves out; "thread" under
# ThreadSanitizer. Any report stops the program, so a sanitizer run fails on the first fault.
set(QUILLON_SANITIZE "" CACHE STRING "Sanitizer build: address (ASan + UBSan), thread (TSan) or empty")
set_property(CACHE QUILLON_SANITIZE PROPERTY STRINGS "" address thread)

if(QUILLON_SANITIZE STREQUAL "address")
    set(quillon_sanitizer_flags -fsanitize=address,undefined,float-cast-overflow,float-divide-by-zero
                                -fno-sanitize-recover=all -fno-omit-frame-pointer)
elseif(QUILLON_SANITIZE STREQUAL "thread")
    set(quillon_sanitizer_flags -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT QUILLON_SANITIZE STREQUAL "")
    message(FATAL_ERROR "QUILLON_SANITIZE must be address, thread or empty, not '${QUILLON_SANITIZE}'")
endif()

if(quillon_sanitizer_flags)
    add_compile_options(${quillon_sanitizer_flags})
    add_link_options(${quillon_sanitizer_flags})
endif()

# JUCE opens libX11 at run time and closes it again at shutdown, before LeakSanitizer looks: the
# display connection and resource database libX11 still holds then seem leaked, from a library
# that is gone. Linking libX11 into every program and plug-in keeps it loaded to the end, so the
# leak check sees that memory as reachable and still catches any the product loses.
if(QUILLON_SANITIZE STREQUAL "address")
    add_link_options(LINKER:--push-state,--no-as-needed -lX11 LINKER:--pop-state)
endif()
