// A landmark's 3D model made drawable: the landmark set's model block (a 100-byte header, then
// indexed triangle tables, each padded to 4 bytes) taken over from its record, its tables checked
// against the block and made addressable, its bounding box measured and its indexed triangles
// expanded into flat per-corner arrays (three corners a triangle, in corner order), which the 3D map
// context draws as they are.
//
// Block layout (offsets in bytes, little-endian): 4 u16 triangles F; 8, 12, 16 non-zero when the
// corner position-, normal- and texture-coordinate-index tables are there; 20 u16 positions V, 24
// their flag; 28 u16 texture coordinates, 32 their flag; 36 u16 normals, 40 their flag; 48 the
// colour table's flag; 64, 68, 72 the model's colour as floats 0..1. The tables in order: positions
// (V x 3 s16: x east, y up, z south, millionths of a degree of latitude about the landmark's point),
// normals (3 f32 each), texture coordinates (3 f32 each), colours (3F bytes), position indices,
// normal indices, texture-coordinate indices (F x 3 u16 each).
//
// A block whose tables run past its end, whose indexes point past their tables, or that has no
// triangles gives no model (the landmark is then skipped). Normals and colours are made addressable
// but not expanded; without a table its corner array stays empty.
// Not thread-safe: a model belongs to the landmark layer, which builds it on the drawing thread.
#pragma once

#include <cstdint>

class LandmarkRecord;
class MapContext3D;

class LandmarkModel {
public:
    static constexpr uint32_t kHeaderBytes = 100;
    static constexpr uint32_t kCornersPerTriangle = 3;
    static constexpr uint32_t kComponents = 3;

    // Made by Build (empty otherwise).
    LandmarkModel() = default;
    LandmarkModel(const LandmarkModel&) = delete;
    LandmarkModel& operator=(const LandmarkModel&) = delete;
    ~LandmarkModel();

    // Takes the record's model block (its pointer becomes null); null when the block makes no model
    // or memory runs out (the block is then freed).
    static LandmarkModel* Build(LandmarkRecord& record);
    // The same over a block of the program heap, taken over whatever the answer.
    static LandmarkModel* Build(uint8_t* block, uint32_t bytes, int32_t placeIndex, int32_t setId);
    // Decodes the record's image (its second block, taken over and freed) and, when it has a width
    // and a height, hands the picture and its mask to the context as the model's texture. False when
    // nothing was handed over.
    static bool LoadTexture(LandmarkModel* model, LandmarkRecord& record, MapContext3D* target);

    int32_t PlaceIndex() const { return m_placeIndex; }
    int32_t SetId() const { return m_setId; }
    uint32_t Triangles() const { return m_triangles; }
    uint32_t Corners() const { return m_triangles * kCornersPerTriangle; }
    // Three values a corner; null when the block has no such table.
    const int16_t* CornerPositions() const { return m_cornerPositions; }
    const float* CornerTexCoords() const { return m_cornerTexCoords; }
    const float* CornerNormals() const { return m_cornerNormals; }
    const uint8_t* CornerColours() const { return m_cornerColours; }
    // The block's own tables (null when missing) and their counts.
    const int16_t* Positions() const { return m_positions; }
    uint32_t PositionCount() const { return m_positionCount; }
    const float* Normals() const { return m_normals; }
    const uint8_t* Colours() const { return m_colours; }
    const float* Colour() const { return m_colour; }
    // Min x, y, z, max x, y, z of the positions (32767 and -32768 without any).
    const int16_t* Box() const { return m_box; }

    // The GL texture name the 3D context gave the model's image; 0 none.
    uint32_t textureName = 0;

private:
    bool Prepare();

    int32_t m_placeIndex = 0;
    int32_t m_setId = 0;
    uint8_t* m_block = nullptr;
    uint32_t m_bytes = 0;
    uint32_t m_triangles = 0;
    const int16_t* m_positions = nullptr;
    uint32_t m_positionCount = 0;
    const float* m_normals = nullptr;
    uint32_t m_normalCount = 0;
    const float* m_texCoords = nullptr;
    uint32_t m_texCoordCount = 0;
    const uint8_t* m_colours = nullptr;
    const uint16_t* m_positionIndex = nullptr;
    const uint16_t* m_normalIndex = nullptr;
    const uint16_t* m_texCoordIndex = nullptr;
    float m_colour[3] = {1.0f, 1.0f, 1.0f};
    int16_t* m_cornerPositions = nullptr;
    float* m_cornerTexCoords = nullptr;
    float* m_cornerNormals = nullptr;
    uint8_t* m_cornerColours = nullptr;
    int16_t m_box[6] = {32767, 32767, 32767, -32768, -32768, -32768};
};
