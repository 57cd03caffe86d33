// Terrain from pictures and camera depth frames.
#include "engine/terrain/GLterrain.h"

#include "foundation/core/Versions.h"
#include "foundation/image/ImageFilters.h"
#include "foundation/math/Tables.h"
#include "platform/GL.h"

#include <algorithm>
#include <cmath>
#include <cfloat>
#include <cstring>

namespace {
constexpr int kMaxPictureSide = 65535;

// Reads the first four bytes of a pixel buffer as a float through memcpy, which needs no alignment
// of the buffer. PreparePicture takes a 32-bit picture's height scale from it.
float FirstPixelFloat(const uint8_t* pixels)
{
    float f;
    std::memcpy(&f, pixels, 4);
    return f;
}
} // namespace

// Builds a terrain whose heights come from the source picture and whose look comes from the
// texture picture. The order of steps matters: the grid exists before heights are written into it,
// and heights are smoothed before texture coordinates, normals and colors are derived from them.
// The radar and chunks are then made from those finished arrays. Returns false on a null source, a
// side outside 2..65535, missing bits, a failed copy or allocation, or a picture shorter than its
// rows. The texture upload's result is returned last.
bool CGLterrain::Create(CImageSource* source, CImageSource* textureSource)
{
    // Drops the arrays of any earlier terrain so the sizes set below start fresh.
    Free();
    if (!source || !textureSource)
        return false;
    m_worldGrid = true;
    m_width = source->GetWidth();
    m_height = source->GetHeight();
    m_bitsPerPixel = source->GetBitCount();
    if (m_width < 2 || m_height < 2 || m_width > kMaxPictureSide || m_height > kMaxPictureSide || !source->GetBits())
        return false;
    m_heightScale = 400.0f / m_cellSize * m_cellSize;
    m_textureMode = true;
    // The vertex count is computed in 64 bits: a 65535 x 65535 picture gives about 4.29e9
    // vertices, which would overflow an int.
    m_count = int64_t(m_width) * m_height;
    m_smoothPasses = 16;
    // Six indices per vertex, enough for two triangles of three indices for each grid cell.
    m_indexCount = 6 * m_count;
    if (!m_image.CopyFrom(source) || !AllocArrays())
        return false;
    // BuildGrid must run before HeightsFromImage, which writes only the z of each vertex it finds
    // there.
    BuildGrid();
    if (!HeightsFromImage(m_image.GetBits(), size_t(m_image.GetImageSize())))
        return false;
    // Sixteen smoothing passes over the fresh heights, the same number stored in m_smoothPasses
    // for later updates.
    SmoothHeightGridThreaded(16, m_width, m_height, m_vertices);
    ComputeTexCoords();
    ComputeNormals(true);
    ComputeFaceNormals();
    ComputeColors(m_vertices);
    // A radar failure returns whatever Print returns when handed false.
    if (!m_radar.Create(m_width, m_height, m_bitsPerPixel, m_colors, m_vertices, m_cellSize))
        return CVersions::Print(false, "CGLterrain::Create Error Create Radar\n");
    m_shader.Create("Shader\\TestFs2.frag", "Shader\\TestVs2.vert", "Shader\\Demo.geom");
    m_chunks.Create(m_width, m_height, m_cellSize, m_textureMode, !m_textureMode, this, m_vertices, m_normals,
                    m_texCoords, m_colors, m_indices, &m_shader);
    // The texture comes from the second source with its own size and bit depth, independent of the
    // height picture.
    return UploadTexture(textureSource->GetBits(), textureSource->GetWidth(), textureSource->GetHeight(),
                         textureSource->GetBitCount());
}

// Resets the terrain to a flat white grid sized from a picture file, or from the given width,
// height and bits when path is empty. With a path, the loaded picture's own size and depth
// override the arguments. Heights are not read here; callers fill them in afterwards.
bool CGLterrain::PreparePicture(const std::string& path, int width, int height, int bits)
{
    Free();
    m_worldGrid = false;
    // Picture terrains use unit cells, so grid x and y advance one pixel per step.
    m_cellSize = 1.0f;
    if (!path.empty()) {
        m_image.SetName(path);
        if (!m_image.Load(path.c_str()) || !m_image.GetBitmapInfo())
            return false;
        width = m_image.GetWidth();
        height = m_image.GetHeight();
        bits = m_image.GetBitCount();
    }
    // While m_image holds a bitmap, the terrain is marked as coming from a file, and only such
    // pictures carry a scale in their first pixel.
    if (m_image.GetBitmapInfo()) {
        m_pictureFromFile = true;
        // A scale outside 1..1000, for example 0 or 5000, falls back to 1.
        if (bits == 32) {
            const float scale = FirstPixelFloat(m_image.GetBits());
            m_pictureHeightScale = scale >= 1.0f && scale <= 1000.0f ? scale : 1.0f;
        }
    } else {
        // The created image gets height + 2*m_extraRows rows for depth header rows. With 2 header
        // rows and a height of 480, it holds 484 rows.
        if (!m_image.Create(width, height + 2 * m_extraRows, bits))
            return false;
        m_pictureHeightScale = 0.0f;
    }
    m_width = width ? width : m_image.GetWidth();
    m_height = height ? height : m_image.GetHeight();
    if (!width || !height) {
        m_width = m_image.GetWidth();
        m_height = m_image.GetHeight();
    }
    m_bitsPerPixel = m_image.GetBitCount();
    // Same bounds as Create: at least 2 and at most 65535 pixels on each side.
    if (m_width < 2 || m_height < 2 || m_width > kMaxPictureSide || m_height > kMaxPictureSide)
        return false;
    m_count = int64_t(m_width) * m_height;
    m_indexCount = 6 * m_count;
    if (!AllocArrays())
        return false;
    BuildGrid();
    ComputeTexCoords();
    // Flat start: every vertex at z 0, normals pointing along +z and colors white, so the terrain
    // draws before any heights arrive.
    for (int64_t k = 0; k < m_count; ++k) {
        m_vertices[k].z = 0.0f;
        m_normals[k] = CVec3(0.0f, 0.0f, 1.0f);
        m_colors[k] = CVec3(1.0f, 1.0f, 1.0f);
    }
    return true;
}

// Prepares the grid and creates the vertex buffer from its arrays. For a picture loaded from file,
// it fills heights at once through UpdateFromImage, passing the bitmap header's image size as the
// buffer length.
bool CGLterrain::CreateFromPicture(const std::string& path, int width, int height, int bits)
{
    if (!PreparePicture(path, width, height, bits))
        return false;
    m_vbo.Create(m_vertices, m_normals, m_colors, m_texCoords, m_indices, m_textureMode, !m_textureMode,
                 int(m_count), int(6 * m_count));
    if (m_pictureFromFile) {
        const BitmapInfo* info = m_image.GetBitmapInfo();
        return UpdateFromImage(m_image.GetBits(), info->bmiHeader.biSizeImage, m_width, m_height, m_bitsPerPixel);
    }
    return true;
}

// Writes new heights from a picture or a camera depth frame into the grid. A terrain built from a
// file accepts only pictures of the same width, height and bits. Otherwise the buffer is first
// parsed as a depth frame: Bad fails, Ok uses the frame's header rows, and any other result is
// treated as a plain picture. When the size, depth or header-row count differs from the current
// grid, PreparePicture rebuilds it and recreated tells the caller to remake GPU buffers.
bool CGLterrain::ApplyImage(const uint8_t* pixels, size_t length, int width, int height, int bits, bool& recreated)
{
    recreated = false;
    if (!pixels)
        return false;
    bool depth = false;
    if (m_pictureFromFile) {
        if (width != m_width || height != m_height || bits != m_bitsPerPixel)
            return CVersions::Print(false, "CGLterrain::UpdateFromImage picture of %dx%d, %d bits, for a terrain of "
                                           "%dx%d, %d bits\n",
                                    width, height, bits, m_width, m_height, m_bitsPerPixel);
        if (!HeightsFromImage(pixels, length))
            return false;
    } else {
        DepthFrame frame;
        const DepthParse parsed = ParseDepthFrame(pixels, length, width, height, bits, frame);
        if (parsed == DepthParse::Bad)
            return CVersions::Print(false, "CGLterrain::UpdateFromImage depth frame does not fit its buffer\n");
        depth = parsed == DepthParse::Ok;
        // A plain picture needs width*height*bytes-per-pixel bytes; for example, 640x480 at 24
        // bits needs 921600 bytes.
        if (!depth && (width < 1 || height < 1 || length < size_t(width) * size_t(height) * size_t(bits / 8)))
            return CVersions::Print(false, "CGLterrain::UpdateFromImage picture shorter than its rows\n");
        const int d = depth ? frame.headerRows : 0;
        if (!m_image.GetBitmapInfo() || width != m_width || height != m_height || bits != m_bitsPerPixel ||
            d != m_extraRows) {
            // m_extraRows is set before PreparePicture because that call sizes the image from it.
            m_extraRows = d;
            if (!PreparePicture("", width, height, bits))
                return false;
            recreated = true;
            m_width = width;
            m_height = height;
        }
        // the picture rows and the header rows, as far as the buffer holds them
        const size_t row = size_t(width) * size_t(bits / 8);
        // Example: 640 pixels wide at 16 bits gives 1280-byte rows, so 480 rows plus 2 header rows
        // above and below need 1280*(480+4) = 619520 bytes.
        const size_t want = row * (size_t(height) + 2 * size_t(d));
        const BitmapInfo* info = m_image.GetBitmapInfo();
        // The copy takes the smallest of the expected, supplied and image byte counts, so neither
        // a short buffer nor a smaller image is overrun.
        const size_t bytes = std::min({want, length, size_t(info->bmiHeader.biSizeImage)});
        std::memcpy(m_image.GetBits(), pixels, bytes);
        if (depth) {
            m_depthFrame = frame;
            HeightsFromDepth(frame);
            // The point-cloud ring spans twice the height range and is placed at three quarters of
            // the width; a 640-wide grid puts it at x 480.
            const float range = 2.0f * (m_maxHeight - m_minHeight);
            m_cloud.BuildRing(m_width, m_height, range, 90.0f, -90.0f, -90.0f,
                              CVec3(float(m_width - m_width / 4), 0.0f, 2.0f * std::trunc(m_maxHeight)), m_vertices,
                              m_colors);
        } else if (!HeightsFromImage(pixels, length)) {
            return false;
        }
    }
    // Smoothing, then colors, then normals, so colors and normals see the smoothed heights.
    if (m_smoothPasses != 0)
        SmoothHeightGridThreaded(m_smoothPasses, m_width, m_height, m_vertices);
    // Depth frames already colored their vertices in HeightsFromDepth, and textured terrains draw
    // the texture, so height colors are computed only for untextured plain pictures.
    if (!m_textureMode && !depth)
        ComputeColors(m_vertices);
    ComputeNormals(false);
    return true;
}

// Applies the picture, then pushes the results to the GPU. Buffers are recreated only when
// ApplyImage rebuilt the grid, and the texture is re-uploaded from the stored image in texture
// mode. The buffer update then sends normals, colors, vertices and texture coordinates.
bool CGLterrain::UpdateFromImage(const uint8_t* pixels, size_t length, int width, int height, int bits)
{
    bool recreated = false;
    if (!ApplyImage(pixels, length, width, height, bits, recreated))
        return false;
    if (recreated)
        m_vbo.Create(m_vertices, m_normals, m_colors, m_texCoords, m_indices, m_textureMode, !m_textureMode,
                     int(m_count), int(6 * m_count));
    if (m_textureMode)
        UploadTexture(m_image.GetBits(), m_width, m_height, m_image.GetBitCount());
    m_vbo.Update(m_normals, m_colors, m_vertices, m_texCoords, int(m_count), m_textureMode, !m_textureMode);
    return true;
}

// Reads one height per pixel into vertex z and flips the rows, so the picture's last row becomes
// grid row 0. 8-bit pixels use their value, 24-bit pixels the mean of their three bytes, and
// 32-bit pixels their fourth byte. Heights are then shifted so the lowest becomes 0, and
// m_maxHeight holds the span: raw heights 10..50 become 0..40.
bool CGLterrain::HeightsFromImage(const uint8_t* pixels, size_t length)
{
    // HeightsChanged runs before the checks, so it runs even when they return false.
    HeightsChanged();
    if (!pixels || !m_vertices || m_width < 1 || m_height < 1)
        return false;
    const int B = m_bitsPerPixel / 8;
    if (B != 1 && B != 3 && B != 4)
        return false;
    // Dividing the length instead of multiplying B*width*height keeps this size test from
    // overflowing.
    if (length / size_t(B) / size_t(m_width) < size_t(m_height))
        return CVersions::Print(false, "CGLterrain::UpdateFromImage picture shorter than its rows\n");
    float maxZ = FLT_MIN, minZ = FLT_MAX;
    for (int i = 0; i < m_height; ++i) {
        for (int j = 0; j < m_width; ++j) {
            // For i = 0 this reads source row m_height-1; the offset counts pixels and is scaled
            // by B on the next line.
            const size_t at = size_t(j) + size_t(m_height - i - 1) * size_t(m_width);
            const uint8_t* p = pixels + size_t(B) * at;
            // a 32-bit picture's first pixel holds its height scale: it counts as 0
            float value = B == 4 ? (at == 0 ? 0.0f : p[3]) : B == 3 ? (float(p[0]) + float(p[1]) + float(p[2])) / 3.0f
                                                                     : p[0];
            const float z = value * m_heightScale;
            m_vertices[int64_t(i) * m_width + j].z = z;
            maxZ = std::max(maxZ, z);
            minZ = std::min(minZ, z);
        }
    }
    for (int64_t k = 0; k < m_count; ++k)
        m_vertices[k].z -= minZ;
    m_maxHeight = maxZ - minZ;
    m_minHeight = 0.0f;
    return true;
}

// Sets each height to a depth sample times m_heightScale and colors the vertex by that height. The
// upper half of the grid rows is colored across the frame's second min/max pair and the lower half
// across the first. m_maxHeight and m_minHeight cover both pairs. Unlike HeightsFromImage, heights
// keep their offset and are not shifted to start at 0.
void CGLterrain::HeightsFromDepth(const DepthFrame& frame)
{
    HeightsChanged();
    if (!frame.depths || !m_vertices)
        return;
    const float s = m_heightScale;
    const float max1 = s * frame.max1, min1 = s * frame.min1;
    const float max2 = s * frame.max2, min2 = s * frame.min2;
    m_maxHeight = std::max(max2, max1);
    m_minHeight = std::min(min2, min1);
    for (int i = 0; i < m_height; ++i) {
        const bool upper = i < m_height / 2;
        for (int j = 0; j < m_width; ++j) {
            const int64_t k = int64_t(i) * m_width + j;
            const float z = s * DepthAt(frame, k);
            m_vertices[k].z = z;
            ValueToColor(m_colors[k], z, upper ? min2 : min1, upper ? max2 : max1);
        }
    }
}

// Colors each vertex with ValueToGreyLog from its z between m_minHeight and m_maxHeight; does
// nothing when either array is null.
void CGLterrain::ComputeGreyColors(const CVec3* vertices)
{
    if (!vertices || !m_colors)
        return;
    for (int64_t k = 0; k < m_count; ++k)
        ValueToGreyLog(m_colors[k], vertices[k].z, m_minHeight, m_maxHeight);
}

// Uploads an 8-bit luminance, BGR or BGRA picture as an RGBA8 texture with mipmaps. The texture
// object is created on first use and reused after that. Texture mode is switched on even when the
// input is rejected.
bool CGLterrain::UploadTexture(const uint8_t* pixels, int width, int height, int bits)
{
    m_textureMode = true;
    if (!pixels || width < 1 || height < 1 || (bits != 8 && bits != 24 && bits != 32))
        return false;
    if (m_texture == 0)
        glGenTextures(1, &m_texture);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    if (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic"))
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 1.0f);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Repeat wrapping makes texture coordinates outside 0..1 tile the picture.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    const GLenum format = bits == 24 ? GL_BGR : bits == 8 ? GL_LUMINANCE : GL_BGRA;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);  // rows are not padded
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
    // Restores the default alignment of 4 so later uploads of padded rows are read correctly.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // The LINEAR_MIPMAP_LINEAR minification filter set above needs a full mipmap chain; without it
    // the texture would be incomplete.
    glGenerateMipmap(GL_TEXTURE_2D);
    return true;
}

// Draws the grid from client-side arrays: with texture coordinates in texture mode, otherwise with
// per-vertex colors. Texturing and the arrays are switched off again afterwards.
void CGLterrain::RenderArrays()
{
    if (!m_vertices || !m_indices || m_width < 2 || m_height < 2)
        return;
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    glNormalPointer(GL_FLOAT, 0, m_normals);
    glVertexPointer(3, GL_FLOAT, 0, m_vertices);
    if (m_textureMode) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, m_texture);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, m_texCoords);
    } else {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(3, GL_FLOAT, 0, m_colors);
    }
    // The index count is capped at INT32_MAX because GLsizei is a 32-bit int.
    glDrawElements(GL_TRIANGLES, GLsizei(std::min<int64_t>(GetGridIndexCount(), INT32_MAX)), GL_UNSIGNED_INT,
                   m_indices);
    glDisable(GL_TEXTURE_2D);
    CGLvbo::DisableArrays();
}

// Debug drawing: a red line from each vertex along its normal, one unit long when the normal has
// unit length.
void CGLterrain::DrawNormals()
{
    if (!m_vertices || !m_normals)
        return;
    glColor3f(1.0f, 0.0f, 0.0f);
    glBegin(GL_LINES);
    for (int64_t k = 0; k < m_count; ++k) {
        const CVec3& v = m_vertices[k];
        const CVec3& n = m_normals[k];
        glVertex3f(v.x, v.y, v.z);
        glVertex3f(v.x + n.x, v.y + n.y, v.z + n.z);
    }
    glEnd();
}

// Reads a w x h block of the framebuffer from its lower-left corner into a 24-bit image and saves
// it. The height is top minus bottom, so top is expected to lie above bottom.
bool CGLterrain::SaveScreenRect(const std::string& name, const ImageRect& rect)
{
    const int w = rect.right - rect.left;
    const int h = rect.top - rect.bottom;
    CDib shot;
    if (!shot.Create(w, h, 24))
        return false;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);  // the image's rows are not padded
    glReadPixels(0, 0, w, std::abs(h), GL_BGR, GL_UNSIGNED_BYTE, shot.GetBits());
    // Restores the default pack alignment for later reads.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return shot.Save(name.c_str(), nullptr);
}
