#include "sheet/PngFile.h"

#include <png.h>

#include <cstring>
#include <string>

#include "platform/Files.h"

namespace kn {

namespace {

struct WriteState {
  std::vector<std::byte> bytes;
  std::string error;
};

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* state = static_cast<WriteState*>(png_get_io_ptr(png));
  const auto* from = reinterpret_cast<const std::byte*>(data);
  state->bytes.insert(state->bytes.end(), from, from + length);
}

void NoFlush(png_structp) {}

[[noreturn]] void Failed(png_structp png, png_const_charp message) {
  auto* state = static_cast<WriteState*>(png_get_error_ptr(png));
  state->error = message ? message : "libpng failed";
  png_longjmp(png, 1);
}

void Warned(png_structp, png_const_charp) {}

// Runs libpng's writer; kept apart from any object with a destructor, as
// libpng leaves by longjmp on an error.
bool Encode(const RasterImage& image, const std::vector<png_bytep>& rows, WriteState& state) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, Failed, Warned);
  if (!png) {
    state.error = "libpng could not start";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    if (state.error.empty()) state.error = "libpng could not start";
    return false;
  }
  png_set_write_fn(png, &state, AppendBytes, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.Width()), static_cast<png_uint_32>(image.Height()), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, const_cast<png_bytepp>(rows.data()));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

Result<std::vector<std::byte>> EncodePng(const RasterImage& image) {
  if (image.Width() <= 0 || image.Height() <= 0) return Error{"a picture of no pixels", {}, {}};
  static_assert(sizeof(Rgba8) == 4);
  std::vector<png_bytep> rows(static_cast<std::size_t>(image.Height()));
  auto* pixels = const_cast<Rgba8*>(image.Pixels().data());
  for (std::size_t y = 0; y < rows.size(); ++y)
    rows[y] = reinterpret_cast<png_bytep>(pixels + y * static_cast<std::size_t>(image.Width()));
  WriteState state;
  if (!Encode(image, rows, state)) return Error{state.error, {}, {}};
  return std::move(state.bytes);
}

Status WritePng(const RasterImage& image, const std::filesystem::path& path) {
  auto bytes = EncodePng(image);
  if (!bytes) return Error{bytes.error().reason, path.string(), {}};
  return WriteFileAtomically(path, *bytes);
}

Result<RasterImage> DecodePng(std::span<const std::byte> bytes) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
    return Error{std::string("not a PNG libpng reads: ") + png.message, {}, {}};
  png.format = PNG_FORMAT_RGBA;
  if (png.width > 16384 || png.height > 16384) {
    png_image_free(&png);
    return Error{"a PNG larger than 16384 pixels a side", {}, {}};
  }
  RasterImage image(static_cast<int>(png.width), static_cast<int>(png.height));
  if (!png_image_finish_read(&png, nullptr, image.Pixels().data(), 0, nullptr))
    return Error{std::string("the PNG cannot be read: ") + png.message, {}, {}};
  return image;
}

}  // namespace kn
