/*
 * Installs atob, btoa, TextEncoder and TextDecoder by evaluating a JavaScript factory and calling
 * it with an object of five native coders. The script handles argument rules, stream state and
 * browser-style errors. The natives only convert between engine strings and bytes through webtext,
 * and return null when the input is invalid, which is how the script knows to throw.
 * installPageText copies the four results the factory returns onto the global object and aborts
 * the process if any step of building them fails.
 */
#include "host/script/PageText.h"

#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "host/script/JsObject.h"
#include "host/script/JsText.h"
#include "host/script/ScriptEngine.h"
#include "host/script/ScriptError.h"
#include "host/script/WebText.h"

namespace qvhost {

namespace {

// The page side: the classes and functions as a browser shapes them
// (argument conversions, getters, errors), over the coders below.  It keeps
// the built-ins it uses as they were at the start, so a page that replaces
// them changes nothing here.
constexpr const char* kPageText = R"js((function (native) {
  'use strict';
  const { base64Decode, base64Encode, utf8Encode, utf8EncodeInto, utf8Decode } = native;
  const U8 = Uint8Array, AB = ArrayBuffer, isView = ArrayBuffer.isView;
  const toLowerCase = Function.prototype.call.bind(String.prototype.toLowerCase);
  const trim = Function.prototype.call.bind(String.prototype.trim);
  const subarray = Function.prototype.call.bind(U8.prototype.subarray);
  const NoBytes = new U8(0);

  function invalidCharacter(message) {
    const error = new Error(message);
    error.name = 'InvalidCharacterError';
    return error;
  }
  function needArguments(name, count, given) {
    if (given < count) throw new TypeError(`${name}: ${count} argument required, but only ${given} present.`);
  }

  function atob(data) {
    needArguments('atob', 1, arguments.length);
    const bytes = base64Decode(`${data}`);
    if (bytes === null) throw invalidCharacter('The string to be decoded is not correctly encoded.');
    return bytes;
  }
  function btoa(data) {
    needArguments('btoa', 1, arguments.length);
    const text = base64Encode(`${data}`);
    if (text === null) throw invalidCharacter('The string to be encoded contains characters outside of the Latin1 range.');
    return text;
  }

  class TextEncoder {
    get encoding() { return 'utf-8'; }
    encode(input = '') { return utf8Encode(`${input}`); }
    encodeInto(source, destination) {
      needArguments('TextEncoder.encodeInto', 2, arguments.length);
      if (!(destination instanceof U8)) throw new TypeError("TextEncoder.encodeInto: Argument 2 is not a Uint8Array.");
      const [read, written] = utf8EncodeInto(`${source}`, destination);
      return { read, written };
    }
    get [Symbol.toStringTag]() { return 'TextEncoder'; }
  }

  // The labels of UTF-8 in the encoding standard; the host knows no other
  // encoding.
  const utf8Labels = ['unicode-1-1-utf-8', 'unicode11utf8', 'unicode20utf8', 'utf-8', 'utf8', 'x-unicode20utf8'];

  function bytesOf(input) {
    if (input === undefined) return NoBytes;
    if (input instanceof AB) return new U8(input);
    if (isView(input)) return new U8(input.buffer, input.byteOffset, input.byteLength);
    throw new TypeError('TextDecoder.decode: Argument 1 is not an ArrayBuffer or an ArrayBufferView.');
  }
  function dictionary(value, name) {
    if (value === undefined || value === null) return {};
    if (typeof value !== 'object' && typeof value !== 'function') throw new TypeError(`${name}: options must be an object.`);
    return value;
  }

  class TextDecoder {
    #fatal;
    #ignoreBOM;
    #pending = NoBytes;  // an unfinished sequence kept for the next piece
    #streaming = false;
    #bomSeen = false;

    constructor(label = 'utf-8', options = undefined) {
      const name = toLowerCase(trim(`${label}`));
      if (!utf8Labels.includes(name))
        throw new RangeError(`TextDecoder: the encoding "${label}" is not supported; the page host decodes UTF-8 only.`);
      const { fatal = false, ignoreBOM = false } = dictionary(options, 'TextDecoder');
      this.#fatal = Boolean(fatal);
      this.#ignoreBOM = Boolean(ignoreBOM);
    }
    get encoding() { return 'utf-8'; }
    get fatal() { return this.#fatal; }
    get ignoreBOM() { return this.#ignoreBOM; }

    decode(input = undefined, options = undefined) {
      let bytes = bytesOf(input);
      const { stream = false } = dictionary(options, 'TextDecoder.decode');
      if (!this.#streaming) {
        this.#pending = NoBytes;
        this.#bomSeen = false;
      }
      this.#streaming = Boolean(stream);
      if (this.#pending.length) {
        const joined = new U8(this.#pending.length + bytes.length);
        joined.set(this.#pending);
        joined.set(bytes, this.#pending.length);
        bytes = joined;
      }
      const decoded = utf8Decode(bytes, this.#fatal, this.#streaming);
      if (decoded === null) {
        this.#pending = NoBytes;
        this.#streaming = false;
        throw new TypeError('TextDecoder.decode: the data is not valid UTF-8.');
      }
      let [text, pending] = decoded;
      this.#pending = pending ? new U8(subarray(bytes, bytes.length - pending)) : NoBytes;
      if (!this.#ignoreBOM && !this.#bomSeen && text.length) {
        this.#bomSeen = true;
        if (text.charCodeAt(0) === 0xFEFF) text = text.slice(1);
      }
      return text;
    }
    get [Symbol.toStringTag]() { return 'TextDecoder'; }
  }

  return { atob, btoa, TextEncoder, TextDecoder };
}))js";

// The argument's text as 16-bit units, held by the returned string.
JsString unitsOf(const NativeCall& call, std::size_t i) {
  JSValueRef exception = nullptr;
  // ToString may call the page's own toString and throw; rethrowIfSet passes that on as a page
  // exception, and adopt releases the copy when text goes out of scope.
  JsString text = JsString::adopt(JSValueToStringCopy(call.ctx(), call.arg(i), &exception));
  rethrowIfSet(call.ctx(), exception);
  return text;
}

// A Uint8Array's bytes where they stand (valid until page code runs).
std::span<std::uint8_t> bytesOf(const NativeCall& call, std::size_t i) {
  JSContextRef ctx = call.ctx();
  // Only a true Uint8Array passes; a Uint8ClampedArray, a DataView or a plain array raises a
  // TypeError.
  if (JSValueGetTypedArrayType(ctx, call.arg(i), nullptr) != kJSTypedArrayTypeUint8Array)
    raise(ErrorKind::TypeError, "a Uint8Array is needed");
  JSObjectRef array = JSValueToObject(ctx, call.arg(i), nullptr);
  // The engine gives the start of the array's buffer, of which a view may
  // be a piece.
  auto* buffer = static_cast<std::uint8_t*>(JSObjectGetTypedArrayBytesPtr(ctx, array, nullptr));
  if (!buffer) return {};
  return {buffer + JSObjectGetTypedArrayByteOffset(ctx, array, nullptr), JSObjectGetTypedArrayByteLength(ctx, array, nullptr)};
}

JSValueRef stringOrNull(JSContextRef ctx, const std::optional<std::u16string>& text) {
  // A coder's nullopt becomes null, which the script turns into an InvalidCharacterError.
  return text ? makeString(ctx, std::u16string_view(*text)) : JSValueMakeNull(ctx);
}

JSValueRef base64DecodeFn(NativeCall& call) {
  // The string is held in a local, so the unit view passed to the coder stays valid for the whole
  // decode.
  const JsString text = unitsOf(call, 0);
  return stringOrNull(call.ctx(), webtext::decodeBase64(text.units()));
}

JSValueRef base64EncodeFn(NativeCall& call) {
  const JsString text = unitsOf(call, 0);
  return stringOrNull(call.ctx(), webtext::encodeBase64(text.units()));
}

JSValueRef utf8EncodeFn(NativeCall& call) {
  JSContextRef ctx = call.ctx();
  const JsString text = unitsOf(call, 0);
  // The exact UTF-8 length is measured first, so the array is made at its final size and filled in
  // a second pass.
  const std::size_t length = webtext::utf8Length(text.units());
  JSValueRef exception = nullptr;
  JSObjectRef array = JSObjectMakeTypedArray(ctx, kJSTypedArrayTypeUint8Array, length, &exception);
  rethrowIfSet(ctx, exception);
  // A null array with no exception is reported as a RangeError.
  if (!array) raise(ErrorKind::RangeError, "the text is too long to encode");
  // The bytes pointer is taken right after the array is made, with no page code in between, so it
  // still points at the new array.
  webtext::encodeUtf8Into(text.units(), std::span<std::uint8_t>(
      static_cast<std::uint8_t*>(JSObjectGetTypedArrayBytesPtr(ctx, array, nullptr)), length));
  return array;
}

JSValueRef pair(JSContextRef ctx, JSValueRef first, JSValueRef second) {
  const JSValueRef items[] = {first, second};
  return JSObjectMakeArray(ctx, 2, items, nullptr);
}

JSValueRef utf8EncodeIntoFn(NativeCall& call) {
  JSContextRef ctx = call.ctx();
  const JsString text = unitsOf(call, 0);
  // The text is converted before the destination's bytes are taken, since ToString may run page
  // code and bytesOf's span is only good until page code runs.
  const webtext::EncodedInto done = webtext::encodeUtf8Into(text.units(), bytesOf(call, 1));
  // The script destructures the pair into { read, written }.
  return pair(ctx, JSValueMakeNumber(ctx, double(done.read)), JSValueMakeNumber(ctx, double(done.written)));
}

JSValueRef utf8DecodeFn(NativeCall& call) {
  JSContextRef ctx = call.ctx();
  // Arguments 1 and 2 are fatal and streaming, as the script passes them; null comes back only for
  // a failed decode, which the script turns into a TypeError.
  const auto decoded = webtext::decodeUtf8(bytesOf(call, 0), call.truth(1), call.truth(2));
  if (!decoded) return JSValueMakeNull(ctx);
  // pending counts the trailing bytes of an unfinished sequence: if the last 2 bytes start a
  // 3-byte sequence it is 2, and the script copies those bytes to join the front of the next
  // piece.
  return pair(ctx, makeString(ctx, std::u16string_view(decoded->text)), JSValueMakeNumber(ctx, double(decoded->pending)));
}

}  // namespace

void installPageText(ScriptEngine& engine, JSObjectRef global) {
  JSContextRef ctx = engine.context();
  std::string error;
  // The evaluated source yields the factory function; evaluation errors are written into error.
  JSValueRef maker = engine.evaluate(kPageText, &error);
  JSValueRef coders = makeObject(ctx, {{"base64Decode", native<base64DecodeFn>},
                                       {"base64Encode", native<base64EncodeFn>},
                                       {"utf8Encode", native<utf8EncodeFn>},
                                       {"utf8EncodeInto", native<utf8EncodeIntoFn>},
                                       {"utf8Decode", native<utf8DecodeFn>}});
  // The factory is called with the coders object as its one argument, which it destructures into
  // the five natives.
  JSValueRef made = maker && JSValueIsObject(ctx, maker)
                        ? JSObjectCallAsFunction(ctx, JSValueToObject(ctx, maker, nullptr), nullptr, 1, &coders, nullptr)
                        : nullptr;
  JSObjectRef globals = made && JSValueIsObject(ctx, made) ? JSValueToObject(ctx, made, nullptr) : nullptr;
  // Each failing step ends here: an evaluation error, a result that is not an object, or a factory
  // call that returns nothing.
  if (!globals) {
    std::fprintf(stderr, "qvhost: the page's text coders could not be set up: %s\n", error.c_str());
    std::abort();
  }
  // The values are copied onto the global as non-enumerable members; the script keeps its own
  // captured built-ins, so a page that replaces these globals does not change the coders.
  for (const char* name : {"atob", "btoa", "TextEncoder", "TextDecoder"})
    putMember(ctx, global, name, getMember(ctx, globals, name), kJSPropertyAttributeDontEnum);
}

}  // namespace qvhost
