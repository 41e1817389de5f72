#include "app/run.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "app/commands.h"
#include "app/error_page.h"
#include "app/menu.h"
#include "app/page_permissions.h"
#include "app/shell_state.h"
#include "shell/app.h"
#include "shell/generated_manifest.h"

namespace velmora {

namespace {

constexpr int kFatalStatus = 101;
constexpr std::size_t kManifestStackSize = 8 * 1024 * 1024;

[[noreturn]] void die(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    std::exit(kFatalStatus);
}

// The generated description holds large tables; it is built on a thread with a
// generous stack, and the main thread waits for it.
shell::Manifest build_manifest() {
    struct Job {
        std::optional<shell::Result<shell::Manifest>> manifest;
    } job;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kManifestStackSize);
    pthread_t thread;
    const int rc = pthread_create(
        &thread, &attr,
        [](void* p) -> void* {
            static_cast<Job*>(p)->manifest = shell::generated_manifest();
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) die(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
    pthread_join(thread, nullptr);
    if (!job.manifest || !*job.manifest)
        die("the generated application description failed during its creation: " +
            (job.manifest ? job.manifest->error() : std::string("no result")));
    return std::move(job.manifest->value());
}

}  // namespace

void run() {
    shell::AppBuilder builder;
    if (!builder.manage(std::make_unique<ShellState>())) die("error while running velmora desktop: state registered twice");
    builder.invoke_handler(handle_command).setup(setup_menu).on_menu_event(on_menu_event);
    builder.on_permission_request(on_permission_request).error_page(on_load_failed).fallback_page(fallback_page);
    builder.engine(shell::make_platform_engine());
    shell::Manifest manifest = build_manifest();
    auto status = std::move(builder).run(manifest, {});
    if (!status) die("error while running velmora desktop: " + status.error());
    std::fflush(stdout);
    std::exit(*status);
}

}  // namespace velmora
