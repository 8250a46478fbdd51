# zarvel_device_area(<backend library> <Implementation> <source>...)
#
# Adds the sources of a device area's backend (one registered with ZV_REGISTER_DEVICE_AREA,
# see src/platform/DeviceAreas.h) to a backend library such as zarvel_platform_sim or
# zarvel_platform_linux. Nothing calls into such a file by name, so a plain static library
# would leave it out of every program; the anchor symbol its registration defines is asked
# for at every link that uses the library, which keeps the file in.
function(zarvel_device_area library implementation)
  target_sources(${library} PRIVATE ${ARGN})
  target_link_options(${library} INTERFACE "LINKER:--undefined=zarvel_area_anchor_${implementation}")
endfunction()
