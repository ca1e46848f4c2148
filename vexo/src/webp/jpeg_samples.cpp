#include "vexo/src/webp/jpeg_samples.h"

#include "vexo/src/webp/upright_pixels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <memory>
#include <semaphore>
#include <system_error>
#include <thread>

namespace vexo {
namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return: it jumps back to
// the reader, which gives up on the picture.
struct JpegSamplesErrorTrap {
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
};

[[noreturn]] void jpegSamplesFail(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegSamplesErrorTrap*>(info->err)->jump, 1);
}

// Warnings (a truncated file, a bad marker) are not fatal: the decoder fills in and goes on.
void jpegSamplesQuiet(j_common_ptr, int) {}

using JpegSampleMap = std::array<std::uint8_t, 256>;

// `from` is the full-range value that lands on `to`; the full range's 255 steps become `span`.
JpegSampleMap jpegSampleMap(double from, double to, double span) {
    JpegSampleMap map{};
    for (int value = 0; value < 256; ++value) {
        const double mapped = to + (value - from) * span / 255.0;
        map[std::size_t(value)] = std::uint8_t(std::clamp(std::lround(mapped), 0L, 255L));
    }
    return map;
}

const JpegSampleMap& jpegLumaMap() {
    static const JpegSampleMap map = jpegSampleMap(0, 16, 219);
    return map;
}

const JpegSampleMap& jpegChromaMap() {
    static const JpegSampleMap map = jpegSampleMap(128, 128, 224);
    return map;
}

bool jpegLayoutSupported(const jpeg_decompress_struct& info) {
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

// One band of a plane: `rows` stored rows from `firstRow`, `width` samples each.
struct JpegBand {
    const std::uint8_t* samples = nullptr;
    int stride = 0;
    int width = 0;
    int rows = 0;
    int firstRow = 0;
    int planeHeight = 0;
};

// Writes a band of stored rows where the turn puts it in the upright plane: a band of rows for
// a flip or half turn, a band of columns for a quarter turn.
void placeJpegBand(const JpegBand& band, std::uint32_t orientation, const JpegSampleMap& map,
                   std::uint8_t* target, int targetStride) {
    const bool quarterTurn = orientation >= 4;
    const bool fromTheEnd =
        orientation == 2 || orientation == 3 || orientation == 5 || orientation == 6;
    const int offset = fromTheEnd ? band.planeHeight - band.firstRow - band.rows : band.firstRow;
    std::uint8_t* start =
        quarterTurn ? target + offset : target + std::size_t(offset) * targetStride;
    uprightSamples(band.samples, std::uint32_t(band.width), std::uint32_t(band.rows),
                   std::uint32_t(band.stride), orientation, map.data(), start,
                   std::uint32_t(targetStride));
}

// What one decoding pass fills: `v_samp_factor` × 8 rows of every component.
struct JpegPassBuffers {
    std::unique_ptr<std::uint8_t[]> samples[3];
    int strides[3] = {};
    std::unique_ptr<JSAMPROW[]> rows[3];
    // The pass's chroma on the half grid, when it is stored finer.
    std::unique_ptr<std::uint8_t[]> halved[2];
};

void allocateJpegPassBuffers(const jpeg_decompress_struct& info, JpegPassBuffers& buffers) {
    for (int index = 0; index < info.num_components; ++index) {
        const jpeg_component_info& component = info.comp_info[index];
        const int rows = component.v_samp_factor * DCTSIZE;
        buffers.strides[index] = int(component.width_in_blocks) * DCTSIZE;
        buffers.samples[index] = std::make_unique_for_overwrite<std::uint8_t[]>(
            std::size_t(buffers.strides[index]) * rows);
        buffers.rows[index] = std::make_unique<JSAMPROW[]>(std::size_t(rows));
        for (int row = 0; row < rows; ++row) {
            buffers.rows[index][row] =
                buffers.samples[index].get() + std::size_t(row) * buffers.strides[index];
        }
    }
    const int chromaWidth = (int(info.image_width) + 1) / 2;
    for (auto& halved : buffers.halved) {
        halved = std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t(chromaWidth) * DCTSIZE);
    }
}

// Box-averages a pass of chroma stored `stepX` × `stepY` finer than the half grid. Blocks pad the
// stored rows, so the last box of an odd side reads padding, not past the buffer.
void halveJpegChroma(const std::uint8_t* stored, int storedStride, int stepX, int stepY,
                     std::uint8_t* target, int width, int rows) {
    const int area = stepX * stepY;
    for (int y = 0; y < rows; ++y) {
        std::uint8_t* out = target + std::size_t(y) * width;
        const std::uint8_t* top = stored + std::size_t(y) * stepY * storedStride;
        for (int x = 0; x < width; ++x) {
            int sum = 0;
            for (int dy = 0; dy < stepY; ++dy) {
                for (int dx = 0; dx < stepX; ++dx) {
                    sum += top[std::size_t(dy) * storedStride + x * stepX + dx];
                }
            }
            out[x] = std::uint8_t((sum + area / 2) / area);
        }
    }
}

void fillNeutralChroma(const VideoRangePlanes& planes, int width, int height) {
    for (int row = 0; row < height; ++row) {
        std::memset(planes.u + std::size_t(row) * planes.uvStride, 128, std::size_t(width));
        std::memset(planes.v + std::size_t(row) * planes.uvStride, 128, std::size_t(width));
    }
}

// What placing a pass needs of the picture, copied out of the decoder before the placing thread
// starts, so that the thread never reads the decoder's state while it decodes.
struct JpegPassLayout {
    int width = 0;
    int height = 0;
    int components = 0;
    int passRows = 0;
    // How many luma samples cover one chroma sample across and down.
    int lumaH = 1;
    int lumaV = 1;
    std::uint32_t orientation = 0;
    VideoRangePlanes planes;
};

JpegPassLayout jpegPassLayout(const jpeg_decompress_struct& info, std::uint32_t orientation,
                              const VideoRangePlanes& planes) {
    return {int(info.image_width),
            int(info.image_height),
            info.num_components,
            info.max_v_samp_factor * DCTSIZE,
            info.comp_info[0].h_samp_factor,
            info.comp_info[0].v_samp_factor,
            orientation,
            planes};
}

// Places the chroma of the pass that starts at luma row `firstRow`.
void placeJpegPassChroma(const JpegPassLayout& layout, const JpegPassBuffers& buffers,
                         int firstRow) {
    const int width = (layout.width + 1) / 2;
    const int height = (layout.height + 1) / 2;
    const int first = firstRow / 2;
    const int rows = std::min(layout.passRows / 2, height - first);
    const int stepX = 2 / layout.lumaH;
    const int stepY = 2 / layout.lumaV;
    std::uint8_t* targets[2] = {layout.planes.u, layout.planes.v};
    for (int index = 0; index < 2; ++index) {
        JpegBand band{buffers.samples[index + 1].get(),
                      buffers.strides[index + 1],
                      width,
                      rows,
                      first,
                      height};
        if (stepX * stepY > 1) {
            halveJpegChroma(band.samples, band.stride, stepX, stepY, buffers.halved[index].get(),
                            width, rows);
            band.samples = buffers.halved[index].get();
            band.stride = width;
        }
        placeJpegBand(band, layout.orientation, jpegChromaMap(), targets[index],
                      layout.planes.uvStride);
    }
}

void placeJpegPass(const JpegPassLayout& layout, const JpegPassBuffers& buffers, int firstRow) {
    const JpegBand luma{buffers.samples[0].get(),
                        buffers.strides[0],
                        layout.width,
                        std::min(layout.passRows, layout.height - firstRow),
                        firstRow,
                        layout.height};
    placeJpegBand(luma, layout.orientation, jpegLumaMap(), layout.planes.y, layout.planes.yStride);
    if (layout.components == 3) {
        placeJpegPassChroma(layout, buffers, firstRow);
    }
}

// Passes go to the placing thread eight at a time (128 rows of a 4:2:0 photo): handing each one
// over alone would cost more in waking the other thread than the overlap saves on a busy machine.
constexpr int kPassesPerHandOver = 8;

// Passes decoded one after the other, from luma row `firstRow`.
struct JpegPassRun {
    JpegPassBuffers passes[kPassesPerHandOver];
    int firstRow = 0;
    int count = 0;
};

// Places decoded passes on a thread of its own while the decoder reads the next ones into the
// other of two runs of buffers: turning a photo's samples a quarter costs about half as much as
// decoding them, and that half need not wait. Without a thread to be had, runs are placed as
// they come.
class JpegPassPlacer {
public:
    JpegPassPlacer() = default;
    JpegPassPlacer(const JpegPassPlacer&) = delete;
    JpegPassPlacer& operator=(const JpegPassPlacer&) = delete;
    ~JpegPassPlacer() { finish(); }

    void start(const jpeg_decompress_struct& info, std::uint32_t orientation,
               const VideoRangePlanes& planes) {
        _layout = jpegPassLayout(info, orientation, planes);
        for (JpegPassRun& run : _runs) {
            for (JpegPassBuffers& pass : run.passes) {
                allocateJpegPassBuffers(info, pass);
            }
        }
        try {
            _thread = std::thread([this] { placeUntilTheEnd(); });
        } catch (const std::system_error&) {
            // Placed inline, run by run.
        }
    }

    // The run the decoder fills next, empty, once the placer is done with it.
    JpegPassRun& take() {
        if (_thread.joinable()) {
            _free.acquire();
        }
        _taken = true;
        _runs[_next].count = 0;
        return _runs[_next];
    }

    // Hands the run last taken on to be placed.
    void submit() {
        _taken = false;
        if (!_thread.joinable()) {
            place(_runs[_next]);
            return;
        }
        _filled.release();
        _next ^= 1;
    }

    // Places what was handed on and ends the thread; also after the decoder gave up part way,
    // when the run it was filling is dropped.
    void finish() {
        if (!_thread.joinable()) {
            return;
        }
        if (!_taken) {
            _free.acquire();
        }
        _runs[_next].count = kTheEnd;
        _filled.release();
        _thread.join();
    }

private:
    static constexpr int kTheEnd = -1;

    void place(const JpegPassRun& run) {
        for (int index = 0; index < run.count; ++index) {
            placeJpegPass(_layout, run.passes[index], run.firstRow + index * _layout.passRows);
        }
    }

    void placeUntilTheEnd() {
        for (int index = 0;; index ^= 1) {
            _filled.acquire();
            if (_runs[index].count == kTheEnd) {
                return;
            }
            place(_runs[index]);
            _free.release();
        }
    }

    JpegPassLayout _layout;
    JpegPassRun _runs[2];
    std::counting_semaphore<2> _free{2};
    std::counting_semaphore<2> _filled{0};
    int _next = 0;
    bool _taken = false;
    std::thread _thread;
};

void readJpegPasses(jpeg_decompress_struct& info, JpegPassPlacer& placer) {
    const int passRows = info.max_v_samp_factor * DCTSIZE;
    while (info.output_scanline < info.output_height) {
        JpegPassRun& run = placer.take();
        run.firstRow = int(info.output_scanline);
        while (run.count < kPassesPerHandOver && info.output_scanline < info.output_height) {
            const JpegPassBuffers& buffers = run.passes[run.count];
            JSAMPARRAY pass[3] = {buffers.rows[0].get(), buffers.rows[1].get(),
                                  buffers.rows[2].get()};
            if (jpeg_read_raw_data(&info, pass, JDIMENSION(passRows)) == 0) {
                // A suspended source: the whole file is in memory, so this is its end, and the
                // passes read before it are placed.
                placer.submit();
                return;
            }
            ++run.count;
        }
        placer.submit();
    }
}

} // namespace

bool readJpegUpright(
    const QByteArray& jpeg, std::uint32_t orientation, std::int64_t maxPixels,
    const std::function<std::optional<VideoRangePlanes>(int width, int height)>& planesFor) {
    // Everything that owns memory lives on the heap behind pointers made before the jump
    // target, so a jump back skips no destructor and reads no register-held local.
    const auto trap = std::make_unique<JpegSamplesErrorTrap>();
    const auto info = std::make_unique<jpeg_decompress_struct>();
    const auto placer = std::make_unique<JpegPassPlacer>();
    info->err = jpeg_std_error(&trap->manager);
    trap->manager.error_exit = jpegSamplesFail;
    trap->manager.emit_message = jpegSamplesQuiet;
    if (setjmp(trap->jump) != 0) {
        placer->finish();
        jpeg_destroy_decompress(info.get());
        return false;
    }
    jpeg_create_decompress(info.get());
    jpeg_mem_src(info.get(), reinterpret_cast<const unsigned char*>(jpeg.constData()),
                 static_cast<unsigned long>(jpeg.size()));
    const bool taken = orientation <= 7 && jpeg_read_header(info.get(), TRUE) == JPEG_HEADER_OK &&
                       jpegLayoutSupported(*info) &&
                       std::int64_t{info->image_width} * info->image_height <= maxPixels;
    const bool quarterTurn = orientation >= 4;
    const auto planes = taken ? planesFor(int(quarterTurn ? info->image_height : info->image_width),
                                          int(quarterTurn ? info->image_width : info->image_height))
                              : std::nullopt;
    if (!planes) {
        jpeg_destroy_decompress(info.get());
        return false;
    }
    info->raw_data_out = TRUE;
    info->do_fancy_upsampling = FALSE;
    info->out_color_space = info->jpeg_color_space;
    jpeg_start_decompress(info.get());
    if (info->num_components == 1) {
        const bool turned = quarterTurn;
        fillNeutralChroma(*planes, int((turned ? info->image_height : info->image_width) + 1) / 2,
                          int((turned ? info->image_width : info->image_height) + 1) / 2);
    }
    placer->start(*info, orientation, *planes);
    readJpegPasses(*info, *placer);
    placer->finish();
    jpeg_abort_decompress(info.get());
    jpeg_destroy_decompress(info.get());
    return true;
}

} // namespace vexo
