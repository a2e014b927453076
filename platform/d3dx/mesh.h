// Meshes: .x files (text, binary and compressed) loaded into one indexed triangle mesh with one
// attribute subset per material, cloned into other vertex formats, drawn subset by subset with
// the device's fixed-function pipeline, and given per-vertex normals. A mesh comes out as the
// file stores it: left-handed positions with the frame transforms applied, the file's winding
// (clockwise front faces), texture coordinates with v pointing down.
// Depends on: platform/d3d/device.h, platform/d3dx/buffer.h, platform/d3dx/x_file.h (implementation),
// platform/os.
#pragma once
#include "platform/d3d/device.h"
#include "platform/d3dx/buffer.h"
#include "platform/d3dx/errors.h"

// Mesh options: buffer pools (all pools behave alike here) and 32-bit indices.
constexpr DWORD D3DXMESH_32BIT = 0x001;
constexpr DWORD D3DXMESH_VB_SYSTEMMEM = 0x010;
constexpr DWORD D3DXMESH_IB_SYSTEMMEM = 0x100;
constexpr DWORD D3DXMESH_SYSTEMMEM = 0x110;
constexpr DWORD D3DXMESH_VB_MANAGED = 0x020;
constexpr DWORD D3DXMESH_IB_MANAGED = 0x200;
constexpr DWORD D3DXMESH_MANAGED = 0x220;

// One material of a mesh file: the device material and the texture file named by the material
// (null when it names none). The names point into the same buffer as the materials.
struct D3DXMATERIAL {
  D3DMATERIAL8 MatD3D;
  char* pTextureFilename;
};

// A contiguous run of faces (and the vertices they use) with one attribute id.
struct D3DXATTRIBUTERANGE {
  DWORD AttribId;
  DWORD FaceStart;
  DWORD FaceCount;
  DWORD VertexStart;
  DWORD VertexCount;
};

class ID3DXMesh;

class ID3DXBaseMesh : public IUnknown {
 public:
  // Draws the faces of attribute id through the fixed-function pipeline with the mesh's own
  // vertex format (replacing any vertex shader), its buffers as stream 0 and indices, and
  // whatever transforms, material, textures and states are in force. Nothing for an id without
  // faces.
  virtual HRESULT DrawSubset(DWORD attribId) = 0;
  virtual DWORD GetNumFaces() = 0;
  virtual DWORD GetNumVertices() = 0;
  virtual DWORD GetFVF() = 0;
  virtual DWORD GetOptions() = 0;
  virtual HRESULT GetDevice(IDirect3DDevice8** device) = 0;
  // A copy in another vertex format: elements both formats have are copied, elements new to the
  // copy are zero (so a new diffuse colour is 0x00000000). Faces and attributes are the same.
  virtual HRESULT CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice8* device, ID3DXMesh** clone) = 0;
  // The mesh's buffers, each with a reference added for the caller.
  virtual HRESULT GetVertexBuffer(IDirect3DVertexBuffer8** buffer) = 0;
  virtual HRESULT GetIndexBuffer(IDirect3DIndexBuffer8** buffer) = 0;
  virtual HRESULT LockVertexBuffer(DWORD flags, BYTE** data) = 0;
  virtual HRESULT UnlockVertexBuffer() = 0;
  virtual HRESULT LockIndexBuffer(DWORD flags, BYTE** data) = 0;
  virtual HRESULT UnlockIndexBuffer() = 0;
  // The subsets in attribute order; table may be null to ask for the count only.
  virtual HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* count) = 0;
};

class ID3DXMesh : public ID3DXBaseMesh {
 public:
  // The attribute id of every face, one DWORD per face (read-only here: faces stay grouped).
  virtual HRESULT LockAttributeBuffer(DWORD flags, DWORD** data) = 0;
  virtual HRESULT UnlockAttributeBuffer() = 0;
};

// Loads every mesh of an .x file into one mesh, with the frame transforms applied. Vertices keep
// the file's order and are never merged; a vertex the file uses with two normals is stored twice.
// Faces are grouped by material: subset i holds the faces of material i, in the file's material order.
// materials (optional) receives numMaterials D3DXMATERIAL records; a file without materials
// has one grey material. adjacency is not computed (it receives null). Indices are 16-bit unless
// options ask for 32 bits or the mesh has more vertices than 16 bits can index. A missing or
// broken file gives D3DXERR_INVALIDDATA and no mesh.
HRESULT D3DXLoadMeshFromX(const char* path, DWORD options, IDirect3DDevice8* device, ID3DXBuffer** adjacency,
                          ID3DXBuffer** materials, DWORD* numMaterials, ID3DXMesh** mesh);

// The same for an .x file held in memory (the bytes stay the caller's).
HRESULT D3DXLoadMeshFromXInMemory(const void* data, DWORD size, DWORD options, IDirect3DDevice8* device,
                                  ID3DXBuffer** adjacency, ID3DXBuffer** materials, DWORD* numMaterials,
                                  ID3DXMesh** mesh);

// Sets each vertex normal to the normalised sum of the unit normals of the faces that index the
// vertex (face normal of (a, b, c): norm((b - a) x (c - a)), toward the viewer for a clockwise
// face). Vertices are not merged; adjacency is ignored. Fails for a format without normals.
HRESULT D3DXComputeNormals(ID3DXBaseMesh* mesh, const DWORD* adjacency);
