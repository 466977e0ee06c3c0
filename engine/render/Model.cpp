/*
 * Reads glTF files into a flat list of nodes and builds scene objects from them. Load() converts
 * each node's transform and gathers its triangle primitives into one mesh through AccessorReader,
 * which checks ranges before data is read. LoadAsset() puts a per-peer cache in front of it, keyed
 * by relative path. Instantiate() then walks the nodes from a chosen one downwards, sharing the
 * loaded meshes and two cached materials between instances.
 */
#include "engine/render/Model.h"

#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>

#include <cmath>
#include <cstring>
#include <map>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "engine/render/MeshRenderer.h"

namespace Korvane::Engine {

namespace {

// glTF is right-handed with +X to an asset's left; ours is left-handed with +X right. Mirroring X maps one
// onto the other and turns glTF's counter-clockwise front faces into our clockwise ones.
Vector3 Mirror(const double* v) { return {-static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])}; }

// The standard sRGB curve, linear near black and a power above it: 0.5 becomes about 0.735. Values
// above 1 are cut to 1.
float LinearToSrgb(float c) {
    c = std::clamp(c, 0.f, 1.f);
    return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1 / 2.4f) - 0.055f;
}

// Reads component `c` of element `i` of an accessor as a float (normalised integers scaled to [0, 1]).
struct AccessorReader {
    const tinygltf::Accessor* accessor = nullptr;
    // Points into the buffer of the glTF model, so a reader must not outlive that model.
    const unsigned char* data = nullptr;
    std::size_t stride = 0;
    int components = 0;

    // Follows accessor to buffer view to buffer, checking each index on the way. Get() and Index()
    // do no checks of their own, so they may be called only after this has returned true.
    bool Open(const tinygltf::Model& model, int index, std::string& error) {
        if (index < 0 || index >= static_cast<int>(model.accessors.size())) {
            error = "an accessor index is out of range";
            return false;
        }
        accessor = &model.accessors[static_cast<std::size_t>(index)];
        if (accessor->bufferView < 0 || accessor->bufferView >= static_cast<int>(model.bufferViews.size())) {
            error = "an accessor has no buffer view";
            return false;
        }
        const auto& view = model.bufferViews[static_cast<std::size_t>(accessor->bufferView)];
        if (view.buffer < 0 || view.buffer >= static_cast<int>(model.buffers.size())) {
            error = "a buffer view has no buffer";
            return false;
        }
        const auto& buffer = model.buffers[static_cast<std::size_t>(view.buffer)];
        components = tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(accessor->type));
        const int size = tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(accessor->componentType));
        if (components <= 0 || size <= 0) {
            error = "an accessor has an unknown type";
            return false;
        }
        // A byteStride of 0 means tightly packed: three floats give 12 bytes. Interleaved data
        // names a larger stride.
        stride = view.byteStride ? view.byteStride : static_cast<std::size_t>(components * size);
        const std::size_t begin = view.byteOffset + accessor->byteOffset;
        // The last element needs only its own bytes, not a full stride. For 24 float triples at
        // stride 32 that is 32 * 23 + 12 = 748 bytes; asking for 768 would reject valid files.
        const std::size_t needed = accessor->count == 0 ? 0 : stride * (accessor->count - 1) + components * size;
        // Both limits matter: a view may claim more than its buffer holds, and an accessor may run
        // beyond its view while still inside the buffer.
        if (begin + needed > buffer.data.size() || accessor->byteOffset + needed > view.byteLength) {
            error = "an accessor reads past its buffer";
            return false;
        }
        data = buffer.data.data() + begin;
        return true;
    }

    float Get(std::size_t i, int c) const {
        const unsigned char* p = data + i * stride;
        switch (accessor->componentType) {
            case TINYGLTF_COMPONENT_TYPE_FLOAT: {
                float v;
                // The bytes are copied out because the address need not be aligned for a float.
                std::memcpy(&v, p + c * 4, 4);
                return v;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                std::uint16_t v;
                std::memcpy(&v, p + c * 2, 2);
                return accessor->normalized ? v / 65535.f : static_cast<float>(v);
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: {
                const std::uint8_t v = p[c];
                return accessor->normalized ? v / 255.f : static_cast<float>(v);
            }
            default:
                return 0;
        }
    }

    // Kept apart from Get() because a float holds whole numbers exactly only up to 16777216, and
    // larger vertex indices would be rounded.
    std::uint32_t Index(std::size_t i) const {
        const unsigned char* p = data + i * stride;
        switch (accessor->componentType) {
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
                std::uint32_t v;
                std::memcpy(&v, p, 4);
                return v;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                std::uint16_t v;
                std::memcpy(&v, p, 2);
                return v;
            }
            default:
                return p[0];
        }
    }
};

// Appends the triangles of one primitive to `mesh`.
bool AppendPrimitive(const tinygltf::Model& model, const tinygltf::Primitive& primitive, Mesh& mesh,
                     std::string& error) {
    // Skipping counts as success, so a file that mixes triangles with lines still loads.
    if (primitive.mode != TINYGLTF_MODE_TRIANGLES) return true;  // points and lines are not drawn
    auto attribute = [&](const char* name) {
        auto it = primitive.attributes.find(name);
        // Open() rejects -1, so a primitive without POSITION fails to load, while normals and
        // colours are tested first and stay optional.
        return it == primitive.attributes.end() ? -1 : it->second;
    };
    AccessorReader position, normal, colour, indices;
    if (!position.Open(model, attribute("POSITION"), error)) return false;
    const bool hasNormal = attribute("NORMAL") >= 0, hasColour = attribute("COLOR_0") >= 0;
    if (hasNormal && !normal.Open(model, attribute("NORMAL"), error)) return false;
    if (hasColour && !colour.Open(model, attribute("COLOR_0"), error)) return false;
    const std::size_t count = position.accessor->count;
    // The loop below reads all attributes with the same index, so a shorter one would be read past
    // its end.
    if ((hasNormal && normal.accessor->count != count) || (hasColour && colour.accessor->count != count)) {
        error = "a primitive's attributes differ in length";
        return false;
    }
    // Several primitives share one mesh. If the first added 24 vertices, the second one's index 0
    // must become 24.
    const std::uint32_t base = static_cast<std::uint32_t>(mesh.vertices.size());
    for (std::size_t i = 0; i < count; ++i) {
        // The same X mirroring as for node positions; normals need it too, or lighting would come
        // from the wrong side.
        mesh.vertices.push_back({-position.Get(i, 0), position.Get(i, 1), position.Get(i, 2)});
        mesh.normals.push_back(hasNormal ? Vector3{-normal.Get(i, 0), normal.Get(i, 1), normal.Get(i, 2)}.normalized()
                                         : Vector3::up());
        // The materials used for models have no texture, so zero coordinates are enough.
        mesh.uv.push_back({});
        // glTF vertex colours are linear; ours are sRGB like every other colour we author.
        if (hasColour)
            mesh.colors.push_back({LinearToSrgb(colour.Get(i, 0)), LinearToSrgb(colour.Get(i, 1)),
                                   LinearToSrgb(colour.Get(i, 2)), colour.components > 3 ? colour.Get(i, 3) : 1.f});
        else
            mesh.colors.push_back(Color::white());
    }
    if (primitive.indices >= 0) {
        if (!indices.Open(model, primitive.indices, error)) return false;
        for (std::size_t i = 0; i + 2 < indices.accessor->count; i += 3)
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t v = indices.Index(i + static_cast<std::size_t>(k));
                // Checked before the base is added, since afterwards the index could land on a
                // vertex of another primitive. Failing leaves the mesh half filled, which is fine
                // because Load() drops it.
                if (v >= count) {
                    error = "a triangle names a vertex past the end";
                    return false;
                }
                mesh.triangles.push_back(base + v);
            }
    } else {
        // Without indices each three vertices in a row form a triangle. Seven vertices give two
        // triangles and the last vertex is unused.
        for (std::uint32_t i = 0; i + 2 < count; i += 3) mesh.triangles.insert(mesh.triangles.end(), {base + i, base + i + 1, base + i + 2});
    }
    return true;
}

// Lives in the peer's statics. Its shared pointers keep models and materials alive even when no
// object uses them.
struct ModelCache {
    std::map<std::string, std::shared_ptr<const Model>> models;
    std::shared_ptr<Material> lit, baked;
};

}  // namespace

// Returns null on failure and writes the reason to `error` if that is given. It does not use the
// cache, so each call reads the file again.
std::shared_ptr<const Model> Model::Load(const std::filesystem::path& file, std::string* error) {
    tinygltf::TinyGLTF loader;
    tinygltf::Model gltf;
    std::string err, warn;
    const bool binary = file.extension() == ".glb";
    std::error_code ec;
    // The overload with an error code reports a bad path as false instead of throwing.
    if (!std::filesystem::is_regular_file(file, ec)) {
        if (error) *error = "no file " + file.string();
        return nullptr;
    }
    const bool ok = binary ? loader.LoadBinaryFromFile(&gltf, &err, &warn, file.string())
                           : loader.LoadASCIIFromFile(&gltf, &err, &warn, file.string());
    if (!ok) {
        if (error) *error = file.string() + " is not readable glTF: " + err;
        return nullptr;
    }
    auto model = std::make_shared<Model>();
    // glTF lists children on the parent, while ModelNode stores its parent. The links are turned
    // round in a pass of their own because a child may come before its parent in the file. Roots
    // keep -1.
    std::vector<int> parentOf(gltf.nodes.size(), -1);
    for (std::size_t i = 0; i < gltf.nodes.size(); ++i)
        for (int child : gltf.nodes[i].children)
            if (child >= 0 && child < static_cast<int>(gltf.nodes.size())) parentOf[static_cast<std::size_t>(child)] = static_cast<int>(i);
    std::string problem;
    for (std::size_t i = 0; i < gltf.nodes.size(); ++i) {
        const tinygltf::Node& n = gltf.nodes[i];
        ModelNode node;
        node.name = n.name;
        node.parent = parentOf[i];
        if (n.translation.size() == 3) node.position = Mirror(n.translation.data());
        // Mirroring X keeps the x part of a rotation and negates y and z. A turn about Y changes
        // direction, while one about X stays the same.
        if (n.rotation.size() == 4)
            node.rotation = Quaternion{static_cast<float>(n.rotation[0]), -static_cast<float>(n.rotation[1]),
                                       -static_cast<float>(n.rotation[2]), static_cast<float>(n.rotation[3])};
        // Scale factors act along the axes and are not affected by the mirroring, so no sign
        // changes.
        if (n.scale.size() == 3)
            node.scale = {static_cast<float>(n.scale[0]), static_cast<float>(n.scale[1]), static_cast<float>(n.scale[2])};
        if (n.mesh >= 0 && n.mesh < static_cast<int>(gltf.meshes.size())) {
            // Nodes that name the same glTF mesh each get their own copy here.
            auto mesh = std::make_shared<Mesh>();
            for (const auto& primitive : gltf.meshes[static_cast<std::size_t>(n.mesh)].primitives) {
                if (!AppendPrimitive(gltf, primitive, *mesh, problem)) {
                    if (error) *error = file.string() + ", node \"" + n.name + "\": " + problem;
                    return nullptr;
                }
                // The flag belongs to the whole node, since its primitives end up in one mesh with
                // one material. If several materials set it, the last one read decides.
                if (primitive.material >= 0 && primitive.material < static_cast<int>(gltf.materials.size())) {
                    const auto& extras = gltf.materials[static_cast<std::size_t>(primitive.material)].extras;
                    if (extras.Has("bakedLight") && extras.Get("bakedLight").IsBool())
                        node.bakedLight = extras.Get("bakedLight").Get<bool>();
                }
            }
            // Must follow the last primitive, so that the bounds cover all of them.
            mesh->MarkModified();
            node.mesh = std::move(mesh);
        }
        // Nodes keep their glTF order, which is what makes the parent numbers valid as indices
        // into this list.
        model->nodes_.push_back(std::move(node));
    }
    return model;
}

// Only successes are cached. A missing or broken file is read and logged again on each call, so it
// can load once it has been put right.
std::shared_ptr<const Model> Model::LoadAsset(const std::string& relativePath) {
    auto& cache = Peer::Current().Statics<ModelCache>();
    if (auto it = cache.models.find(relativePath); it != cache.models.end()) return it->second;
    std::string error;
    auto model = Load(Resources::AssetsRoot() / relativePath, &error);
    if (!model) {
        Log::Error("Model " + relativePath + " cannot be read (scripts/assets builds it): " + error);
        return nullptr;
    }
    cache.models[relativePath] = model;
    return model;
}

// Returns the first match when several nodes share a name, and -1 when there is none.
int Model::Find(std::string_view name) const {
    for (std::size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].name == name) return static_cast<int>(i);
    return -1;
}

// Gives direct children only. Passing -1 lists the roots, because that is their parent value.
std::vector<int> Model::Children(int node) const {
    std::vector<int> out;
    for (std::size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].parent == node) out.push_back(static_cast<int>(i));
    return out;
}

// Creates the node and everything below it, and returns the top object or null for an index out of
// range. The stored transforms are relative to the parent, so they are set as local ones.
SceneObject* Model::Instantiate(int index, Transform* parent) const {
    if (index < 0 || index >= static_cast<int>(nodes_.size())) return nullptr;
    const ModelNode& node = nodes_[static_cast<std::size_t>(index)];
    SceneObject* object = SceneObject::Create(node.name, parent);
    object->transform().SetLocalPosition(node.position);
    object->transform().SetLocalRotation(node.rotation);
    object->transform().SetLocalScale(node.scale);
    if (node.mesh) object->AddComponent<MeshRenderer>(node.mesh, node.bakedLight ? BakedMaterial() : LitMaterial());
    // The new object becomes the parent for the next level, which is why it must exist before the
    // recursion.
    for (int child : Children(index)) Instantiate(child, &object->transform());
    return object;
}

// One material serves every model of the peer, so changing its colour recolours all of them.
// Create one separately to tint a single object.
std::shared_ptr<Material> Model::LitMaterial() {
    auto& cache = Peer::Current().Statics<ModelCache>();
    if (!cache.lit) cache.lit = Material::Create(Color::white());
    return cache.lit;
}

std::shared_ptr<Material> Model::BakedMaterial() {
    auto& cache = Peer::Current().Statics<ModelCache>();
    if (!cache.baked) {
        // Created unlit because the vertex colours already hold the light; the flag set next marks
        // them as such.
        cache.baked = Material::Create(Color::white(), false);
        cache.baked->bakedLight = true;
    }
    return cache.baked;
}

}  // namespace Korvane::Engine
