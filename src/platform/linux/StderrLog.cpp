/*
 * Sends log lines through GLib's structured logging and shows them with its own writer. write tags
 * each line with the "zarvel" domain, a kind field and a level from levelOf. writeZarvelLine,
 * installed once by installWriter, passes other domains to GLib's default writer and drops
 * informational lines unless they are enabled. It gives non-page lines to journald when stderr is
 * the journal, and otherwise prints the bare message.
 */
#include "platform/linux/StderrLog.h"

#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/LogKind.h"

namespace zarvel::platform::linux_backend {

namespace {

constexpr const char* kDomain = "zarvel";
constexpr const char* kKindField = "ZARVEL_KIND";

GLogLevelFlags levelOf(LogKind kind)
{
    switch (kind) {
    case LogKind::PageOutput:
        return G_LOG_LEVEL_MESSAGE;
    case LogKind::Problem:
        return G_LOG_LEVEL_WARNING;
    case LogKind::Info:
        // Info falls through to the INFO level below.
        break;
    }
    return G_LOG_LEVEL_INFO;
}

std::string_view fieldText(const GLogField* fields, gsize count, const char* key)
{
    for (gsize i = 0; i < count; ++i) {
        if (std::strcmp(fields[i].key, key) != 0)
            continue;
        const char* value = static_cast<const char*>(fields[i].value);
        // A negative length marks a NUL-terminated value; a missing key gives an empty view, which
        // matches no expected text.
        return fields[i].length < 0 ? std::string_view(value) : std::string_view(value, fields[i].length);
    }
    return {};
}

// One write per line, so the lines of threads never interleave.
void writeLine(FILE* stream, std::string_view message)
{
    std::string text(message);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

GLogWriterOutput writeZarvelLine(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data)
{
    const auto& output = *static_cast<const LogOutput*>(data);
    if (fieldText(fields, count, "GLIB_DOMAIN") != kDomain)
        return g_log_writer_default(level, fields, count, nullptr);
    bool page = fieldText(fields, count, kKindField) == "page";
    // Informational lines are shown when verbose is set or when GLib would not drop them, as when
    // G_MESSAGES_DEBUG names the domain.
    if ((level & G_LOG_LEVEL_INFO) && !output.verbose && g_log_writer_default_would_drop(level, kDomain))
        return G_LOG_WRITER_HANDLED;
    // Under systemd the journal keeps the level; the app's own output still goes where
    // the user reads it.
    if (!page && g_log_writer_is_journald(fileno(stderr)))
        return g_log_writer_journald(level, fields, count, nullptr);
    // Page lines go to stdout only with pageToStdout; every other line printed here goes to
    // stderr.
    writeLine(page && output.pageToStdout ? stdout : stderr, fieldText(fields, count, "MESSAGE"));
    return G_LOG_WRITER_HANDLED;
}

}  // namespace

void StderrLog::installWriter(LogOutput output)
{
    static std::once_flag installed;
    std::call_once(installed, [output] {
        // The writer owns a heap copy of the output settings; the destroy callback frees it if
        // GLib ever releases the writer.
        g_log_set_writer_func(writeZarvelLine, new LogOutput(output), [](gpointer data) {
            delete static_cast<LogOutput*>(data);
        });
    });
}

void StderrLog::write(std::string_view line)
{
    LogKind kind = kindOfLine(line);
    // One message, one line: a page cannot forge lines of its own.
    std::string message = oneLine(line);
    // The fields point into message, which lives until g_log_structured_array returns.
    const GLogField fields[] = {
        {"GLIB_DOMAIN", kDomain, -1},
        {"MESSAGE", message.c_str(), -1},
        {kKindField, kind == LogKind::PageOutput ? "page" : "system", -1},
    };
    g_log_structured_array(levelOf(kind), fields, G_N_ELEMENTS(fields));
}

}  // namespace zarvel::platform::linux_backend
