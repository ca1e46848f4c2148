#include "vexo/src/webp/jpeg_planes.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>

namespace vexo {
namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return: it jumps back to
// the reader, which gives up on the picture.
struct JpegPlanesErrorTrap {
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
};

[[noreturn]] void jpegPlanesFail(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegPlanesErrorTrap*>(info->err)->jump, 1);
}

// Warnings (a truncated file, a bad marker) are not fatal: the decoder fills in and goes on.
void jpegPlanesQuiet(j_common_ptr, int) {}

// One component's samples as the decoder hands them out: whole blocks, so wider and taller than
// the picture by up to one block row and column.
struct JpegStoredPlane {
    std::unique_ptr<std::uint8_t[]> samples;
    int stride = 0;
    int rows = 0;
};

// Where the samples of one decoding pass go: the decoder fills `rowsPerPass` rows of every
// component at a time.
struct JpegPlanesWork {
    JpegStoredPlane stored[3];
    std::unique_ptr<JSAMPROW[]> rowPointers[3];
};

bool jpegPlanesLayoutSupported(const jpeg_decompress_struct& info) {
    if (info.jpeg_color_space == JCS_GRAYSCALE) {
        return info.num_components == 1;
    }
    if (info.jpeg_color_space != JCS_YCbCr || info.num_components != 3) {
        return false;
    }
    // Luma at one or two samples per chroma sample each way, chroma at the coarsest grid.
    const jpeg_component_info* components = info.comp_info;
    const bool lumaGrid = components[0].h_samp_factor <= 2 && components[0].v_samp_factor <= 2;
    return lumaGrid && components[1].h_samp_factor == 1 && components[1].v_samp_factor == 1 &&
           components[2].h_samp_factor == 1 && components[2].v_samp_factor == 1;
}

void allocateJpegStoredPlanes(const jpeg_decompress_struct& info, JpegPlanesWork& work) {
    for (int index = 0; index < info.num_components; ++index) {
        const jpeg_component_info& component = info.comp_info[index];
        JpegStoredPlane& plane = work.stored[index];
        plane.stride = int(component.width_in_blocks) * DCTSIZE;
        plane.rows = int(info.total_iMCU_rows) * component.v_samp_factor * DCTSIZE;
        plane.samples =
            std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t(plane.stride) * plane.rows);
        work.rowPointers[index] =
            std::make_unique<JSAMPROW[]>(std::size_t(component.v_samp_factor) * DCTSIZE);
    }
}

void readJpegStoredPlanes(jpeg_decompress_struct& info, JpegPlanesWork& work) {
    const int passRows = info.max_v_samp_factor * DCTSIZE;
    JSAMPARRAY passes[3] = {};
    while (info.output_scanline < info.output_height) {
        const int pass = int(info.output_scanline) / passRows;
        for (int index = 0; index < info.num_components; ++index) {
            const int rows = info.comp_info[index].v_samp_factor * DCTSIZE;
            JpegStoredPlane& plane = work.stored[index];
            for (int row = 0; row < rows; ++row) {
                work.rowPointers[index][row] =
                    plane.samples.get() + std::size_t(pass * rows + row) * plane.stride;
            }
            passes[index] = work.rowPointers[index].get();
        }
        if (jpeg_read_raw_data(&info, passes, JDIMENSION(passRows)) == 0) {
            break; // a suspended source: the whole file is in memory, so this is its end
        }
    }
}

// Brings a stored chroma plane to the half grid: the 4:2:0 grid is copied, a finer one is
// box-averaged `stepX` × `stepY` down. Blocks pad the stored plane, so the last box of an odd
// side reads padding, not past the buffer.
void halveJpegChroma(const JpegStoredPlane& stored, int stepX, int stepY, std::uint8_t* target,
                     int width, int height, int targetStride) {
    const int area = stepX * stepY;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* out = target + std::size_t(y) * targetStride;
        const std::uint8_t* rows = stored.samples.get() + std::size_t(y) * stepY * stored.stride;
        if (area == 1) {
            std::memcpy(out, rows, std::size_t(width));
            continue;
        }
        for (int x = 0; x < width; ++x) {
            int sum = 0;
            for (int dy = 0; dy < stepY; ++dy) {
                for (int dx = 0; dx < stepX; ++dx) {
                    sum += rows[std::size_t(dy) * stored.stride + x * stepX + dx];
                }
            }
            out[x] = std::uint8_t((sum + area / 2) / area);
        }
    }
}

JpegPlanes jpegPlanesFrom(const jpeg_decompress_struct& info, JpegPlanesWork& work) {
    JpegPlanes planes;
    planes.width = int(info.image_width);
    planes.height = int(info.image_height);
    planes.yStride = work.stored[0].stride;
    planes.y = std::move(work.stored[0].samples);
    const int chromaWidth = planes.chromaWidth();
    const int chromaHeight = planes.chromaHeight();
    planes.chromaStride = chromaWidth;
    const std::size_t chromaSize = std::size_t(chromaWidth) * chromaHeight;
    planes.cb = std::make_unique_for_overwrite<std::uint8_t[]>(chromaSize);
    planes.cr = std::make_unique_for_overwrite<std::uint8_t[]>(chromaSize);
    if (info.num_components == 1) {
        std::memset(planes.cb.get(), 128, chromaSize);
        std::memset(planes.cr.get(), 128, chromaSize);
        return planes;
    }
    const int stepX = 2 / info.comp_info[0].h_samp_factor;
    const int stepY = 2 / info.comp_info[0].v_samp_factor;
    halveJpegChroma(work.stored[1], stepX, stepY, planes.cb.get(), chromaWidth, chromaHeight,
                    chromaWidth);
    halveJpegChroma(work.stored[2], stepX, stepY, planes.cr.get(), chromaWidth, chromaHeight,
                    chromaWidth);
    return planes;
}

} // namespace

std::optional<JpegPlanes> readJpegPlanes(const QByteArray& jpeg, std::int64_t maxPixels) {
    // Everything that owns memory lives on the heap behind pointers made before the jump
    // target, so a jump back skips no destructor and reads no register-held local.
    const auto trap = std::make_unique<JpegPlanesErrorTrap>();
    const auto info = std::make_unique<jpeg_decompress_struct>();
    const auto work = std::make_unique<JpegPlanesWork>();
    info->err = jpeg_std_error(&trap->manager);
    trap->manager.error_exit = jpegPlanesFail;
    trap->manager.emit_message = jpegPlanesQuiet;
    if (setjmp(trap->jump) != 0) {
        jpeg_destroy_decompress(info.get());
        return std::nullopt;
    }
    jpeg_create_decompress(info.get());
    jpeg_mem_src(info.get(), reinterpret_cast<const unsigned char*>(jpeg.constData()),
                 static_cast<unsigned long>(jpeg.size()));
    if (jpeg_read_header(info.get(), TRUE) != JPEG_HEADER_OK || !jpegPlanesLayoutSupported(*info) ||
        std::int64_t{info->image_width} * info->image_height > maxPixels) {
        jpeg_destroy_decompress(info.get());
        return std::nullopt;
    }
    info->raw_data_out = TRUE;
    info->do_fancy_upsampling = FALSE;
    info->out_color_space = info->jpeg_color_space;
    jpeg_start_decompress(info.get());
    allocateJpegStoredPlanes(*info, *work);
    readJpegStoredPlanes(*info, *work);
    JpegPlanes planes = jpegPlanesFrom(*info, *work);
    jpeg_abort_decompress(info.get());
    jpeg_destroy_decompress(info.get());
    return planes;
}

} // namespace vexo
