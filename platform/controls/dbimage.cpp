#include "dbimage.h"

#include "platform/base/exceptions.h"
#include "platform/data/fields.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QRandomGenerator>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <fcntl.h>
#include <jpeglib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

quint16 u16(const uchar* p) {
    return quint16(p[0] | (p[1] << 8));
}
quint32 u32(const uchar* p) {
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}
qint32 i32(const uchar* p) {
    return qint32(u32(p));
}

// A bitmap file: file header, a known info header, a colour table and pixel data that fit.
// Only sizes are checked; no pixel is read.
TPictureKind readBitmap(const uchar* p, qint64 n) {
    constexpr qint64 fileHeader = 14;
    if (n < fileHeader + 12 || p[0] != 'B' || p[1] != 'M')
        return {};
    const qint64 infoSize = u32(p + 14);
    qint64 width, height, planes, bits, compression = 0, imageSize = 0, used = 0, entry;
    if (infoSize == 12) {
        width = u16(p + 18);
        height = u16(p + 20);
        planes = u16(p + 22);
        bits = u16(p + 24);
        entry = 3;
    } else if (infoSize == 40 || infoSize == 52 || infoSize == 56 || infoSize == 64 ||
               infoSize == 108 || infoSize == 124) {
        if (n < fileHeader + infoSize)
            return {};
        width = i32(p + 18);
        height = i32(p + 22);
        planes = u16(p + 26);
        bits = u16(p + 28);
        compression = u32(p + 30);
        imageSize = u32(p + 34);
        used = u32(p + 46);
        entry = 4;
    } else {
        return {};
    }
    const bool knownDepth =
        bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    if (planes != 1 || !knownDepth || width <= 0 || height == 0)
        return {};
    const bool rle = (compression == 1 && bits == 8) || (compression == 2 && bits == 4);
    if (compression != 0 && compression != 3 && !rle)
        return {};
    if (compression == 3 && bits != 16 && bits != 32)
        return {};
    const qint64 colours = used ? used : (bits <= 8 ? (qint64(1) << bits) : 0);
    if (colours > 256 && bits <= 8)
        return {};
    const qint64 masks = (compression == 3 && infoSize == 40) ? 12 : 0;
    const qint64 tableEnd = fileHeader + infoSize + masks + colours * entry;
    if (tableEnd > n)
        return {};
    qint64 offset = u32(p + 10);
    if (offset == 0)
        offset = tableEnd;
    if (offset < fileHeader + infoSize || offset > n)
        return {};
    const qint64 rows = height < 0 ? -height : height;
    if (rle) {
        if (offset + imageSize > n || offset == n)
            return {};
    } else {
        // Divided, not multiplied: a forged header makes stride * rows pass 2^63.
        const qint64 stride = ((width * bits + 31) / 32) * 4;
        if (rows > (n - offset) / stride)
            return {};
    }
    return TPictureKind::Bitmap;
}

// An icon directory with at least one image, every image inside the data.
TPictureKind readIcon(const uchar* p, qint64 n) {
    if (n < 6 || u16(p) != 0 || u16(p + 2) != 1)
        return {};
    const qint64 count = u16(p + 4);
    if (count == 0 || 6 + count * 16 > n)
        return {};
    for (qint64 i = 0; i < count; ++i) {
        const uchar* e = p + 6 + i * 16;
        const qint64 size = u32(e + 8);
        const qint64 offset = u32(e + 12);
        if (size == 0 || offset < 6 + count * 16 || offset + size > n)
            return {};
    }
    return TPictureKind::Icon;
}

// A placeable metafile: its header with a matching checksum, then a metafile header.
TPictureKind readMetafile(const uchar* p, qint64 n) {
    constexpr qint64 placeable = 22;
    if (n < placeable + 18 || u32(p) != 0x9AC6CDD7u)
        return {};
    quint16 sum = 0;
    for (int i = 0; i < 10; ++i)
        sum ^= u16(p + 2 * i);
    if (sum != u16(p + 20))
        return {};
    const int inch = u16(p + 14);
    const int type = u16(p + placeable);
    if (inch == 0 || (type != 1 && type != 2) || u16(p + placeable + 2) != 9)
        return {};
    return TPictureKind::Metafile;
}

// libjpeg reports fatal errors through error_exit, which must not return. It jumps back to
// readJpegHeader; only libjpeg's C frames lie in between, so no destructor is skipped.
struct JpegErrorManager {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

extern "C" void jpegErrorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1);
}

extern "C" void jpegNoMessage(j_common_ptr) {}

// Lives on the heap so that its contents stay defined after the jump.
struct JpegDecompressor {
    jpeg_decompress_struct info{};
    JpegErrorManager error{};
    bool created = false;
    ~JpegDecompressor() {
        if (created)
            jpeg_destroy_decompress(&info);
    }
};

TPictureKind readJpegHeader(const uchar* p, qint64 n) {
    const auto jpeg = std::make_unique<JpegDecompressor>();
    jpeg->info.err = jpeg_std_error(&jpeg->error.manager);
    jpeg->error.manager.error_exit = jpegErrorExit;
    jpeg->error.manager.output_message = jpegNoMessage;
    if (setjmp(jpeg->error.jump))
        return {}; // a refused header: no picture
    jpeg_create_decompress(&jpeg->info);
    jpeg->created = true;
    jpeg_mem_src(&jpeg->info, p, static_cast<unsigned long>(n));
    if (jpeg_read_header(&jpeg->info, TRUE) != JPEG_HEADER_OK)
        return {};
    return TPictureKind::Jpeg;
}

// A descriptor closed with its owner.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    // Keeps errno: it may close on the way out of a failed call whose errno the caller reads.
    ~FileDescriptor() {
        if (fd_ >= 0) {
            const int failure = errno;
            ::close(fd_);
            errno = failure;
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// A file name that is removed again unless kept.
class TemporaryName {
public:
    explicit TemporaryName(QByteArray path) : path_(std::move(path)) {}
    ~TemporaryName() {
        if (!path_.isEmpty())
            ::unlink(path_.constData());
    }
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;
    void keep() { path_.clear(); }

private:
    QByteArray path_;
};

// Opens the regular file at the name for writing over it, never through a link, and empties
// it. -1 with errno set when that is refused.
int openInPlace(const QByteArray& path) {
    // Non-blocking, which regular files ignore: a FIFO put at the name meanwhile must not
    // hold the export up.
    FileDescriptor file(::open(path.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0)
        return -1;
    struct stat opened {};
    if (::fstat(file.get(), &opened) != 0)
        return -1;
    if (!S_ISREG(opened.st_mode)) {
        errno = EACCES;
        return -1;
    }
    if (::ftruncate(file.get(), 0) != 0)
        return -1;
    return file.release();
}

} // namespace

TEDBImage::TEDBImage(QWidget* parent) : QWidget(parent) {}

void TEDBImage::SetDataSource(TDataSource* source) {
    TDataLink::SetDataSource(source);
}

void TEDBImage::SetDataField(const QString& fieldName) {
    dataField_ = fieldName;
}

TField* TEDBImage::Field() const {
    TDataSet* dataSet = DataSet();
    if (!dataSet || dataField_.isEmpty())
        return nullptr;
    return dataSet->FindField(dataField_);
}

void TEDBImage::DataEvent() {
    if (!AutoDisplay)
        return;
    // An edit of another column of the same row keeps the very same bytes.
    if (loaded_) {
        const TField* field = Field();
        if (field && field->DataSet()->Active() && !field->IsNull()) {
            const QVariant value = field->Value();
            if (value.typeId() == QMetaType::QByteArray) {
                const QByteArray bytes = value.toByteArray();
                if (bytes.constData() == photo_.constData() && bytes.size() == photo_.size() &&
                    !photo_.isNull())
                    return;
            }
        }
    }
    LoadPicture();
}

TPictureKind TEDBImage::ReadPicture(const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const qint64 n = bytes.size();
    if (n < 2)
        return {};
    const quint16 start = u16(p);
    switch (start) {
    case 0x4D42: // "BM"
        return readBitmap(p, n);
    case 0x0000:
        return readIcon(p, n);
    case 0xCDD7:
        return readMetafile(p, n);
    case 0xD8FF:
        return readJpegHeader(p, n);
    case 0x0001: {
        // A bitmap stored by a graphic field: count 1, type 0x0100, length of the rest.
        qint64 skip = 0;
        if (n >= 8 && u16(p + 2) == 0x0100 && u32(p + 4) == quint64(n - 8))
            skip = 8;
        if (skip == n)
            return {};
        if (readBitmap(p + skip, n - skip) != TPictureKind::Bitmap)
            throw EInvalidGraphic(QStringLiteral("Bitmap image is not valid"));
        return TPictureKind::Bitmap;
    }
    default:
        return {};
    }
}

void TEDBImage::LoadPicture() {
    photo_ = QByteArray();
    loaded_ = false;
    kind_ = TPictureKind::None;
    const TField* field = Field();
    if (!field || !field->DataSet()->Active())
        return;
    if (!field->IsNull()) {
        QByteArray bytes = field->AsBytes();
        kind_ = ReadPicture(bytes);
        photo_ = std::move(bytes);
    }
    loaded_ = true;
    if (isVisible())
        update();
}

void TEDBImage::SaveToFile(const QByteArray& path) const {
    const TField* field = Field();
    if (!loaded_ || !qobject_cast<const TBlobField*>(field))
        return;
    auto fail = [&path](const char* what, int error) {
        return EFCreateError(
            QStringLiteral("Cannot %1 file \"%2\". %3")
                .arg(QLatin1String(what), QFile::decodeName(path), qt_error_string(error)));
    };
    // An earlier file that we may not write is left alone, as opening it for writing would
    // refuse: read-only, another user's, on a read-only file system. Root passes all but the
    // last. A link at the name is no earlier file: it is replaced, never followed.
    struct stat earlier {};
    const bool earlierFile = ::lstat(path.constData(), &earlier) == 0 && S_ISREG(earlier.st_mode);
    if (earlierFile && ::faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) != 0)
        throw fail("create", errno);
    // The photo goes whole into a new file beside the final one and is then renamed over it:
    // a failure leaves an earlier file as it was, and a link at the final name is replaced,
    // never followed. The temporary name cannot be an image file's: those end in ".jpg".
    const QByteArray folder = path.left(path.lastIndexOf('/') + 1);
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = folder + ".exportando-" +
                    QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".tmp";
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0666);
        if (fd >= 0 || errno != EEXIST)
            break;
    }
    // A folder that takes no new file still lets the writable file in it be written over,
    // in place: emptied, then written. Only that file is at stake, and only there can a
    // failure leave it cut short.
    const bool inPlace = fd < 0 && (errno == EACCES || errno == EPERM) && earlierFile;
    if (inPlace)
        fd = openInPlace(path);
    if (fd < 0)
        throw fail("create", errno);
    FileDescriptor file(fd);
    TemporaryName written(inPlace ? QByteArray() : temporary);
    const char* data = photo_.constData();
    qint64 left = photo_.size();
    while (left > 0) {
        const ssize_t n = ::write(file.get(), data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw fail("write", n < 0 ? errno : ENOSPC);
        data += n;
        left -= n;
    }
    // A replaced file keeps its permissions and, where we may give it, its owner, as one
    // written over in place does.
    if (earlierFile && !inPlace) {
        if (earlier.st_uid != ::geteuid() || earlier.st_gid != ::getegid()) [[maybe_unused]]
            const int owned = ::fchown(file.get(), earlier.st_uid, earlier.st_gid);
        if (::fchmod(file.get(), earlier.st_mode & 0777) != 0)
            throw fail("write", errno);
    }
    if (::close(file.release()) != 0)
        throw fail("write", errno);
    if (inPlace)
        return;
    if (::rename(temporary.constData(), path.constData()) != 0)
        throw fail("create", errno);
    written.keep();
}

void TEDBImage::paintEvent(QPaintEvent* event) {
    Q_UNUSED(event);
    QPainter painter(this);
    if (kind_ == TPictureKind::None)
        return;
    // Pixels are decoded only when the control is on screen.
    const QImage image = QImage::fromData(photo_);
    if (image.isNull())
        return;
    if (ZoomToFit)
        painter.drawImage(rect(), image.scaled(size(), Qt::KeepAspectRatio));
    else
        painter.drawImage(0, 0, image);
}
