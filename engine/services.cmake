# Engine services (settings store, plist loading, resource paths, HTTP). Each adds its library
# to LUMETIDE_ENGINE_SERVICE_LIBS.
set(LUMETIDE_ENGINE_SERVICE_LIBS "")
