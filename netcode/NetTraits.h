/*
 * Picks at compile time how a value is written and read, so generic code such as SyncVar or Remote
 * can send a T without knowing its wire form. WriteValue and ReadValue forward to the NetTraits
 * specialisation of the type, and both ends must name the same type, since no type tag is written.
 */
#pragma once
// How each value type travels: NetTraits<T>::Write / Read. Enumerations travel as int32 unless a
// specialisation says otherwise; a networked-object reference travels as its net id.
#include <cstdint>
#include <string>
#include <type_traits>

#include "netcode/NetworkWriter.h"

namespace Korvane::Netcode {

// Declared without a body, so a type that has no specialisation stops the build. Enable is the
// slot through which the enumeration version below switches itself on.
template <class T, class Enable = void>
struct NetTraits;

#define KORVANE_NET_TRAITS(Type, WriteFn, ReadFn)                                    \
    template <>                                                                      \
    struct NetTraits<Type> {                                                         \
        static void Write(NetworkWriter& w, const Type& v) { w.WriteFn(v); }         \
        static Type Read(NetworkReader& r) { return r.ReadFn(); }                    \
    };

KORVANE_NET_TRAITS(bool, WriteBool, ReadBool)
KORVANE_NET_TRAITS(uint8_t, WriteByte, ReadByte)
KORVANE_NET_TRAITS(int8_t, WriteSByte, ReadSByte)
KORVANE_NET_TRAITS(uint16_t, WriteUInt16, ReadUInt16)
KORVANE_NET_TRAITS(int16_t, WriteInt16, ReadInt16)
KORVANE_NET_TRAITS(uint32_t, WriteUInt32, ReadUInt32)
KORVANE_NET_TRAITS(int32_t, WriteInt32, ReadInt32)
KORVANE_NET_TRAITS(uint64_t, WriteUInt64, ReadUInt64)
KORVANE_NET_TRAITS(int64_t, WriteInt64, ReadInt64)
KORVANE_NET_TRAITS(float, WriteFloat, ReadFloat)
KORVANE_NET_TRAITS(double, WriteDouble, ReadDouble)
KORVANE_NET_TRAITS(std::string, WriteString, ReadString)
KORVANE_NET_TRAITS(Engine::Vector3, WriteVector3, ReadVector3)
KORVANE_NET_TRAITS(Engine::Quaternion, WriteQuaternion, ReadQuaternion)
#undef KORVANE_NET_TRAITS

template <class E>
struct NetTraits<E, std::enable_if_t<std::is_enum_v<E>>> {
    static void Write(NetworkWriter& w, const E& v) { w.WriteInt32(static_cast<int32_t>(v)); }
    static E Read(NetworkReader& r) { return static_cast<E>(r.ReadInt32()); }
};

template <class T>
void WriteValue(NetworkWriter& w, const T& v) {
    NetTraits<std::decay_t<T>>::Write(w, v);
}
// T cannot be deduced here, so callers name it. After a failed read the result means nothing:
// check r.ok() before using it.
template <class T>
T ReadValue(NetworkReader& r) {
    return NetTraits<T>::Read(r);
}

}  // namespace Korvane::Netcode
