# One include root per layer, so that a library sees the headers of the layers it may use and
# no others (HACKING.md lists them). The roots are staged under build/include/ as symbolic
# links into src/, so every header keeps its "layer/File.h" spelling.
set(ZARVEL_INCLUDE_STAGE ${CMAKE_BINARY_DIR}/include)

# zarvel_stage_folder(<root> <folder>): the root holds src/<folder> whole, at the same path.
function(zarvel_stage_folder root folder)
  set(link ${ZARVEL_INCLUDE_STAGE}/${root}/${folder})
  get_filename_component(parent ${link} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(REMOVE ${link})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${link} SYMBOLIC)
endfunction()

# zarvel_stage_headers(<root> <folder>): the root holds the headers of src/<folder> itself,
# not its sub-folders. A header added later shows up at the next build (CONFIGURE_DEPENDS).
function(zarvel_stage_headers root folder)
  set(staged ${ZARVEL_INCLUDE_STAGE}/${root}/${folder})
  file(REMOVE_RECURSE ${staged})
  file(MAKE_DIRECTORY ${staged})
  file(GLOB headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.h)
  foreach(header ${headers})
    get_filename_component(name ${header} NAME)
    file(CREATE_LINK ${header} ${staged}/${name} SYMBOLIC)
  endforeach()
endfunction()

# zarvel_stage_file(<root> <header>): the root holds the one header src/<header>, at the same
# path: a piece of a backend that the other backend shares.
function(zarvel_stage_file root header)
  set(link ${ZARVEL_INCLUDE_STAGE}/${root}/${header})
  get_filename_component(parent ${link} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(REMOVE ${link})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${header} ${link} SYMBOLIC)
endfunction()

# zarvel_include_root(<target> <root>): the target and whatever links it see the root.
function(zarvel_include_root target root)
  target_include_directories(${target} PUBLIC ${ZARVEL_INCLUDE_STAGE}/${root})
endfunction()

zarvel_stage_headers(platform platform)
zarvel_stage_folder(platform-sim platform/sim)
zarvel_stage_folder(platform-linux platform/linux)
# Pieces both backends share: the vCard records of the address book, and the pictures drawn with
# Cairo (the simulated camera draws too).
zarvel_stage_folder(platform-vcard platform/vcard)
zarvel_stage_file(platform-images platform/linux/CairoImages.h)
foreach(layer bridge access host plugins cli)
  zarvel_stage_folder(${layer} ${layer})
endforeach()
