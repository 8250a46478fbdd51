#include "platform/linux/SoupBodyStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace zarvel::platform::linux_backend {

namespace {

// libsoup asks for 8 kB at a time; the file is read in larger blocks, so an upload costs
// one read of the file per block instead of one per piece sent.
constexpr gsize kFileBlock = 256 * 1024;

struct FileBlock {
    std::vector<std::uint8_t> bytes;
    std::uint64_t offset = 0;  // in the file
};

struct ZarvelBodyStream {
    GInputStream parent;
    std::shared_ptr<const StreamedBody>* body;
    FileBlock* block;
    std::uint64_t position;
};

struct ZarvelBodyStreamClass {
    GInputStreamClass parent;
};

GType zarvel_body_stream_get_type();
void zarvel_body_stream_pollable_init(GPollableInputStreamInterface* iface);
G_DEFINE_TYPE_WITH_CODE(ZarvelBodyStream, zarvel_body_stream, G_TYPE_INPUT_STREAM,
                        G_IMPLEMENT_INTERFACE(G_TYPE_POLLABLE_INPUT_STREAM, zarvel_body_stream_pollable_init))

// Copies from one of the byte pieces; the count copied.
gssize copyFrom(const Bytes& piece, std::uint64_t offset, void* buffer, gsize count)
{
    gsize n = std::min<std::uint64_t>(count, piece.size() - offset);
    std::memcpy(buffer, piece.data() + offset, n);
    return static_cast<gssize>(n);
}

// Reads the block of the file that starts at the offset; no, with the error set, when the
// file cannot be read or is shorter than it was when opened.
bool fillBlock(const OpenFile& file, std::uint64_t offset, FileBlock& block, GError** error)
{
    block.offset = offset;
    block.bytes.resize(std::min<std::uint64_t>(kFileBlock, file.size() - offset));
    for (;;) {
        ssize_t n = pread(file.fd(), block.bytes.data(), block.bytes.size(), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int code = errno;
            g_set_error(error, G_IO_ERROR, g_io_error_from_errno(code), "Could not read the file: %s",
                        g_strerror(code));
            return false;
        }
        if (n == 0) {
            g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, "The file became shorter while it was sent");
            return false;
        }
        block.bytes.resize(static_cast<size_t>(n));
        return true;
    }
}

gssize readFile(const OpenFile& file, std::uint64_t offset, FileBlock& block, void* buffer, gsize count,
                GError** error)
{
    bool inBlock = offset >= block.offset && offset < block.offset + block.bytes.size();
    if (!inBlock && !fillBlock(file, offset, block, error))
        return -1;
    gsize n = std::min<std::uint64_t>(count, block.offset + block.bytes.size() - offset);
    std::memcpy(buffer, block.bytes.data() + (offset - block.offset), n);
    return static_cast<gssize>(n);
}

gssize bodyRead(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable, GError** error)
{
    auto* self = reinterpret_cast<ZarvelBodyStream*>(stream);
    if (g_cancellable_set_error_if_cancelled(cancellable, error))
        return -1;
    const StreamedBody& body = **self->body;
    std::uint64_t at = self->position;
    std::uint64_t fileSize = body.file ? body.file->size() : 0;
    gssize n = 0;
    if (at < body.head.size())
        n = copyFrom(body.head, at, buffer, count);
    else if (at < body.head.size() + fileSize)
        n = readFile(*body.file, at - body.head.size(), *self->block, buffer, count, error);
    else if (at < body.length())
        n = copyFrom(body.tail, at - body.head.size() - fileSize, buffer, count);
    if (n > 0)
        self->position += static_cast<std::uint64_t>(n);
    return n;
}

// Always readable: the bytes are in memory or in a regular file, which never has to be
// waited for. libsoup then reads each piece straight from its loop instead of sending
// every 8 kB read to a worker thread and back, which cost most of an upload's time.
gboolean bodyCanPoll(GPollableInputStream*)
{
    return TRUE;
}

gboolean bodyIsReadable(GPollableInputStream*)
{
    return TRUE;
}

GSource* bodyCreateSource(GPollableInputStream* stream, GCancellable* cancellable)
{
    GSource* ready = g_timeout_source_new(0);
    GSource* source = g_pollable_source_new_full(stream, ready, cancellable);
    g_source_unref(ready);
    return source;
}

gssize bodyReadNonblocking(GPollableInputStream* stream, void* buffer, gsize count, GError** error)
{
    return bodyRead(G_INPUT_STREAM(stream), buffer, count, nullptr, error);
}

void zarvel_body_stream_pollable_init(GPollableInputStreamInterface* iface)
{
    iface->can_poll = bodyCanPoll;
    iface->is_readable = bodyIsReadable;
    iface->create_source = bodyCreateSource;
    iface->read_nonblocking = bodyReadNonblocking;
}

gboolean bodyClose(GInputStream*, GCancellable*, GError**)
{
    return TRUE;
}

void bodyFinalize(GObject* object)
{
    delete reinterpret_cast<ZarvelBodyStream*>(object)->body;
    delete reinterpret_cast<ZarvelBodyStream*>(object)->block;
    G_OBJECT_CLASS(zarvel_body_stream_parent_class)->finalize(object);
}

void zarvel_body_stream_class_init(ZarvelBodyStreamClass* klass)
{
    G_OBJECT_CLASS(klass)->finalize = bodyFinalize;
    G_INPUT_STREAM_CLASS(klass)->read_fn = bodyRead;
    G_INPUT_STREAM_CLASS(klass)->close_fn = bodyClose;
}

void zarvel_body_stream_init(ZarvelBodyStream* self)
{
    self->body = nullptr;
    self->block = new FileBlock();
    self->position = 0;
}

}  // namespace

GInputStream* newStreamedBodyStream(std::shared_ptr<const StreamedBody> body)
{
    auto* stream = static_cast<ZarvelBodyStream*>(g_object_new(zarvel_body_stream_get_type(), nullptr));
    stream->body = new std::shared_ptr<const StreamedBody>(std::move(body));
    return G_INPUT_STREAM(stream);
}

}  // namespace zarvel::platform::linux_backend
