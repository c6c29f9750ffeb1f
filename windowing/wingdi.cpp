// Device contexts of views, BitBlt between contexts, path building, the picture table and LoadBitmap.
#include "windowing/wingdi.h"

#include <sys/stat.h>

#include <cstdio>
#include <map>

#include "platform/graphics/drawable.h"

const tagResourceEntry resource_table[] = {
    {147, "W_sine.png"},    {149, "W_triangle.png"}, {150, "W_pulse.png"},
    {151, "W_downsaw.png"}, {152, "W_random.png"},   {153, "W_randomsmooth.png"},
};
const int resource_table_count = (int)(sizeof resource_table / sizeof resource_table[0]);

// Contexts handed out by GetDC and not yet given back, with the view that made each (held, so that it
// is still there to take its context back).
struct tagLentContext {
  vx::Drawable* view;
  vx::Ref<vx::Object> hold;
};
static std::map<HDC, tagLentContext>& outstandingContexts() {
  static std::map<HDC, tagLentContext> contexts;
  return contexts;
}

HDC GetDC(HWND hwnd) {
  vx::Drawable* view = dynamic_cast<vx::Drawable*>(hwnd);
  if (!view) return nullptr;
  HDC dc = view->beginDrawing();
  if (!dc) return nullptr;
  dc->saveState();
  outstandingContexts()[dc] = {view, vx::Ref<vx::Object>(hwnd)};
  return dc;
}

HDC GetDC0(HWND hwnd) { return GetDC(hwnd); }
HDC GetDCControl(HWND hwnd) { return GetDC(hwnd); }

void ReleaseDC(HWND, HDC dc) {
  if (!dc) return;
  auto& contexts = outstandingContexts();
  auto it = contexts.find(dc);
  if (it == contexts.end()) {
    // Not one of ours: nothing was saved to restore.
    dc->flush();
    return;
  }
  tagLentContext lent = it->second;
  contexts.erase(it);
  dc->restoreState();
  dc->flush();
  lent.view->endDrawing(dc);
}

void ReleaseDC0(HWND hwnd, HDC dc) { ReleaseDC(hwnd, dc); }
void ReleaseDCControl(HWND hwnd, HDC dc) { ReleaseDC(hwnd, dc); }

HDC BeginPaint(HWND hwnd, tagPAINTSTRUCT* ps) {
  HDC dc = GetDC(hwnd);
  if (ps) ps->hdc = dc;
  return dc;
}

int EndPaint(HWND hwnd, tagPAINTSTRUCT* ps) {
  if (ps) ReleaseDC(hwnd, ps->hdc);
  return 1;
}

int BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, unsigned) {
  if (!dst || !src) return 0;
  vx::BitmapContext* bitmap = src->asBitmap();
  if (!bitmap) return 0;
  vx::Ref<vx::Image> snapshot = bitmap->createImage();
  if (!snapshot) return 0;
  vx::Rect target{(double)x, (double)y, (double)w, (double)h};
  if (sx == 0 && sy == 0 && snapshot->width() == w && snapshot->height() == h) {
    dst->drawImage(target, snapshot.get());
  } else {
    vx::Ref<vx::Image> part = snapshot->cropped({(double)sx, (double)sy, (double)w, (double)h});
    if (part) dst->drawImage(target, part.get());
  }
  return 0;
}

void MoveTo0(HDC dc, int x, int y) {
  if (dc) dc->moveTo(x, y);
}

void LineTo0(HDC dc, int x, int y) {
  if (dc) dc->lineTo(x, y);
}

void SetTextColor(HDC dc, unsigned colour) {
  if (dc) dc->setFillColor(vx::Color::fromBGR(colour));
}

HDC CreateCompatibleDC(HDC) { return nullptr; }
void DeleteDC(HDC) {}

int PtInRect0(const tagRECT* rect, tagPOINT pt) {
  if (!rect) return 0;
  return pt.x >= rect->left && pt.x <= rect->right && pt.y >= rect->top && pt.y <= rect->bottom ? 1 : 0;
}

int GetObject(HBITMAP image, int size, tagBITMAP* out) {
  if (!image || !out || size != (int)sizeof(tagBITMAP)) return 0;
  out->bmWidth = image->width();
  out->bmHeight = image->height();
  out->bmWidthBytes = image->bytesPerRow();
  out->bmBitsPixel = (uint16_t)image->bitsPerPixel();
  out->bmPlanes = (uint16_t)(image->bitsPerPixel() / image->bitsPerComponent());
  out->bmBits = nullptr;
  return size;
}

namespace {

// The build's own copy of a table picture, for a process no bundle has named a resource folder for.
std::string builtPicturePath(const char* name) {
  if (!*name) return std::string();
  std::string path = std::string(VX_BUILT_PICTURE_DIR) + "/" + name;
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? path : std::string();
}

}  // namespace

HBITMAP LoadBitmap(HINSTANCE, int id) {
  const char* name = "";
  for (const tagResourceEntry& entry : resource_table)
    if (entry.id == id) {
      name = entry.fileName;
      break;
    }
  std::string path = vx::resourcePath(name);
  if (path.empty() && vx::resourceFolder().empty()) path = builtPicturePath(name);
  if (path.empty()) {
    // The resource folder stands where the bundle reference would: its identity, in hexadecimal.
    std::printf("image file not found:%s,%x\n", name, (unsigned)(uintptr_t)&vx::resourceFolder());
    std::fflush(stdout);
    return nullptr;
  }
  vx::Ref<vx::Image> image = vx::Image::createFromPNGFile(path);
  if (!image) return nullptr;
  image->retain();  // the caller's reference
  return image.get();
}
