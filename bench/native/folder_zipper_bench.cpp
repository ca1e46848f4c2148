/*
 * Times zipping of one 100 MiB file, once with incompressible and once with repetitive content.
 * The input folder is built before the timed loop and reused by each pass, and the archive goes
 * beside it in the same temporary directory, so an archive never becomes part of its own input.
 */
#include "native/vexo/folder_zipper.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {
namespace TOVIK_UNITY_ID {

constexpr qint64 kZipBenchFileBytes = 100LL * 1024 * 1024;

// A folder holding one 100 MiB file: random bytes (as a video or an archive would be, which
// Deflate cannot shrink) or text-like bytes it compresses well.
QString zipBenchFolder(QTemporaryDir& dir, bool compressible) {
    const QString folder = dir.filePath(QStringLiteral("Folder"));
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/big.bin"));
    if (!file.open(QIODevice::WriteOnly)) {
        return {};
    }
    // The fixed seed yields the same bytes on every run, so timings stay comparable.
    QRandomGenerator random(11);
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    for (qint64 written = 0; written < kZipBenchFileBytes; written += block.size()) {
        if (compressible) {
            for (qsizetype i = 0; i < block.size(); ++i) {
                // Eight letters, 'a' to 'h', carry 3 bits of information in each 8-bit byte, which
                // leaves the compressor plenty to remove.
                block[i] = static_cast<char>('a' + random.bounded(8));
            }
        } else {
            // fillRange counts 32-bit words, not bytes: 1,048,576 / 4 = 262,144 words fill the
            // block exactly.
            random.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        }
        file.write(block);
    }
    return folder;
}

void zipOneHundredMebibytes(benchmark::State& state) {
    QTemporaryDir dir;
    const QString folder = zipBenchFolder(dir, state.range(0) != 0);
    const std::atomic<bool> cancelled = false;
    int round = 0;
    for (auto _ : state) {
        const QString archive = dir.filePath(QStringLiteral("out%1.zip").arg(round++));
        const auto failure = orvane::FolderZipper::zip(folder, archive, {}, cancelled);
        if (failure) {
            state.SkipWithError(failure->toStdString().c_str());
            return;
        }
        state.PauseTiming();
        QFile::remove(archive);
        state.ResumeTiming();
    }
    // Throughput counts the bytes read from the source, not the size of the archive.
    state.SetBytesProcessed(state.iterations() * kZipBenchFileBytes);
}
// 0: random bytes; 1: text-like bytes.
BENCHMARK(zipOneHundredMebibytes)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace TOVIK_UNITY_ID
} // namespace
