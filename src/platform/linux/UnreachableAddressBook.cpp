#include "platform/linux/UnreachableAddressBook.h"

#include "platform/DeviceAreas.h"
#include "platform/linux/LinuxDevice.h"

namespace zarvel::platform::linux_backend {

// Until the Evolution Data Server backend is in, the Linux device has no address book.
ZV_REGISTER_DEVICE_AREA(LinuxDevice, AddressBook, UnreachableAddressBook);

UnreachableAddressBook::UnreachableAddressBook(LinuxDevice& device) : log_(device.log()) {}

}  // namespace zarvel::platform::linux_backend
