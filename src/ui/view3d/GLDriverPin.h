#pragma once
// Mesa loads its GL driver with dlopen and unloads it when the X display
// closes; allocations the driver keeps for the life of the process then
// belong to no module any more, and the leak checker of a test build reports
// them without a name it could be told to pass over. Keeping the driver
// mapped until the process ends avoids that; it costs nothing at exit.

namespace GLDriver
{
// Marks every loaded GL driver library as never to be unloaded. Call once a
// GL context has been made (later calls are harmless).
void KeepLoaded();
} // namespace GLDriver
