// zhost: the reference host. Loads zorvane.dll, sends it "LOAD", shows the
// log lines, events and host calls as they happen, then unloads it.
//
//   zhost run [--for SECONDS] [--dll PATH] [--ini FILE] [--registry PATH]

#include <cstdio>
#include <cstdlib>
#include <string>

#include "reference_host.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: zhost run [--for SECONDS] [--dll PATH] [--ini FILE] [--registry PATH]\n"
               "  Loads the module, sends LOAD, pumps messages for SECONDS (default 3),\n"
               "  prints log lines, events and host calls, then UNLOAD and release.\n");
  return 2;
}

const char* LevelName(int level) {
  switch (level) {
    case 0: return "error";
    case 1: return "warning";
    default: return "info";
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::string(argv[1]) != "run") return Usage();
  double seconds = 3;
  std::wstring dll = L"zorvane.dll";
  std::string ini;
  std::string registry = "Software\\Zorvane\\Demo";
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return Usage();
    const std::string value = argv[++i];
    if (arg == "--for") {
      seconds = std::atof(value.c_str());
    } else if (arg == "--dll") {
      dll.assign(value.begin(), value.end());
    } else if (arg == "--ini") {
      ini = value;
    } else if (arg == "--registry") {
      registry = value;
    } else {
      return Usage();
    }
  }
  std::setvbuf(stdout, nullptr, _IONBF, 0);

  zhost::ReferenceHost host;
  host.on_log = [](const zhost::LogLine& line) {
    std::printf("log   [%s] %s  (%s)\n", LevelName(line.level), line.text.c_str(), line.via.c_str());
  };
  host.on_event = [](const zhost::Event& event) {
    std::string text;
    for (const auto& [name, value] : event.values) text += (text.empty() ? "" : ", ") + name + "=" + value;
    std::printf("event %s\n", text.c_str());
  };
  zhost::HostState().on_call = [](const std::string& call) { std::printf("call  %s\n", call.c_str()); };

  if (!host.LoadModule(dll)) {
    std::fprintf(stderr, "zhost: cannot load the module (error %lu)\n", GetLastError());
    return 1;
  }
  {
    // A throw-away instance answers the module's description, as a host's
    // module list would ask it.
    const auto probe = host.AddInstance();
    TPluginCallRec rec = host.MakeRecord(probe, nullptr);
    const char* description = host.GetModuleDescription(&rec);
    std::printf("loaded: interface version %d, %s\n", host.GetPluginIntfVersion(),
                description != nullptr ? description : "(no description)");
    host.Release(probe);
  }

  const auto instance = host.AddInstance();
  std::printf("LOAD -> %d\n", host.LoadCommand(instance, registry, ini));
  host.Pump(static_cast<DWORD>(seconds * 1000));
  std::printf("UNLOAD -> %d\n", host.Command(instance, "UNLOAD"));
  host.Pump(100);
  std::printf("release -> %d\n", host.Release(instance));
  host.UnloadModule();
  std::printf("done\n");
  return 0;
}
