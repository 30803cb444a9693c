// Zip archives made in a test with libzip: entries of given bytes (stored or
// deflated) under any name, written to a file or kept in memory, and PNG
// bytes of one colour to put in them.
#pragma once

#include <zip.h>

#include <string>
#include <utility>
#include <vector>

#include "ImageFiles.h"
#include "Types.h"

class ZipMaker {
public:
    ZipMaker& Add(const std::string& name, const std::vector<u8>& bytes, bool deflate = true) {
        entries_.push_back({name, bytes, deflate});
        return *this;
    }
    // A width x height PNG of one B,G,R,A colour (0xAARRGGBB).
    static std::vector<u8> Png(int width, int height, u32 color) {
        std::vector<u8> pixels(size_t(width) * height * 4);
        for (size_t k = 0; k < pixels.size(); k += 4) {
            pixels[k] = u8(color);
            pixels[k + 1] = u8(color >> 8);
            pixels[k + 2] = u8(color >> 16);
            pixels[k + 3] = u8(color >> 24);
        }
        std::vector<u8> out;
        ImageFiles::EncodePng(pixels.data(), width, height, width * 4, out);
        return out;
    }
    // The archive's bytes (empty when libzip refuses an entry).
    std::vector<u8> Bytes() const {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
        std::vector<u8> out;
        if (!target) return out;
        zip_source_keep(target);
        zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
        if (!archive) {
            zip_source_free(target);
            return out;
        }
        for (const Entry& e : entries_) {
            zip_source_t* data = zip_source_buffer(archive, e.bytes.data(), e.bytes.size(), 0);
            const zip_int64_t index = zip_file_add(archive, e.name.c_str(), data, ZIP_FL_ENC_UTF_8);
            if (index < 0) {
                zip_source_free(data);
                continue;
            }
            zip_set_file_compression(archive, zip_uint64_t(index), e.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
        }
        if (zip_close(archive) == 0 && zip_source_open(target) == 0) {
            zip_source_seek(target, 0, SEEK_END);
            const zip_int64_t size = zip_source_tell(target);
            zip_source_seek(target, 0, SEEK_SET);
            if (size > 0) {
                out.resize(size_t(size));
                zip_source_read(target, out.data(), zip_uint64_t(size));
            }
            zip_source_close(target);
        }
        zip_source_free(target);
        zip_error_fini(&error);
        return out;
    }
    bool Write(const std::string& path) const {
        std::vector<u8> bytes = Bytes();
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file) return false;
        const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        return std::fclose(file) == 0 && ok && !bytes.empty();
    }

private:
    struct Entry {
        std::string name;
        std::vector<u8> bytes;
        bool deflate;
    };
    std::vector<Entry> entries_;
};
