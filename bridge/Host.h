#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/HostMethods.h"

// A host's own declarations of the table's methods: LUMETIDE_HOST_OVERRIDES inside its class.
#define LUMETIDE_HOST_OVERRIDE(kind, name, operation, layer, signature, slot, answeredBy, \
                               parameters, arguments)                                     \
  LUMETIDE_HOST_ANSWER(kind) name parameters override;
#define LUMETIDE_HOST_OVERRIDES \
  LUMETIDE_HOST_METHODS(LUMETIDE_HOST_OVERRIDE, LUMETIDE_HOST_OVERRIDE)

namespace AppBase {

// A host written in C++ (the desktop host, the scripted test host): the host methods of the
// phone's host activity (bridge/HostMethods.h), one virtual per method, with the same
// arguments. The bridge's layer (bridge/HostLayerDispatch.cpp) stores callback objects in their
// slots before it calls a method here, so a host may answer from inside the call; answers go
// through AppBase::HostCallbacks. Texts are UTF-8 and may be null where the phone host may
// receive null. An empty optional is the host answering null.
class Host {
 public:
  using StringMap = std::map<std::string, std::string>;

  virtual ~Host();

  // Whether the host offers a method, by its name on the host activity ("isLineEnabled").
  // A method it lacks is never called: the operation does nothing and logs the lookup failure.
  virtual bool provides(std::string_view method) const;

  // One pure virtual per row of the table.
#define LUMETIDE_HOST_VIRTUAL(kind, name, operation, layer, signature, slot, answeredBy, \
                              parameters, arguments)                                     \
  virtual LUMETIDE_HOST_ANSWER(kind) name parameters = 0;
  LUMETIDE_HOST_METHODS(LUMETIDE_HOST_VIRTUAL, LUMETIDE_HOST_VIRTUAL)
#undef LUMETIDE_HOST_VIRTUAL
};

// Makes `host` the one the bridge's layer talks to and returns the one before (not owned; the
// host must outlive its installation). Null leaves the bridge without a host: every operation
// then does nothing, as with a host that lacks every method.
Host* installHost(Host* host);
Host* installedHost();

}  // namespace AppBase
