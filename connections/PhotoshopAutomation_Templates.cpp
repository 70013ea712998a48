// The JavaScript templates of the Photoshop and After Effects scripts. Placeholders ("#...")
// are replaced before a script is written; every one of them stands inside a string literal
// or, for numbers, inside an array literal.
#include "connections/PhotoshopAutomation_internal.h"

namespace chromlet::photoshop_internal {

namespace {

// Before the LUT bytes. The profile is an ICC v4 RGB device link: header, four tags (desc,
// cprt, pseq, A2B0 as mAB with identity B curves, matrix and M curves), the CLUT of the LUT
// bytes (red slowest), then the A curves of the tail. All numbers big-endian bytes.
constexpr std::string_view kAddLutHeadStart = R"JS((function () {
if (app.documents.length == 0) {
  app.open(new File("#imagefilename"));
}
function addLutLayer(lutString) {
  var head = [
    #chunkSize, 65, 68, 66, 69, 4, 0, 0, 0, 108, 105, 110, 107, 82, 71, 66, 32, 82, 71, 66, 32, 7, 222, 0,
    3, 0, 30, 0, 17, 0, 21, 0, 20, 97, 99, 115, 112, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 246, 214, 0, 1, 0,
    0, 0, 0, 211, 45, 65, 68, 66, 69, 98, 220, 112, 129, 7, 231, 113, 44, 63, 105, 202, 232, 156, 85, 172,
    140, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 4, 100, 101, 115, 99, 0, 0, 0, 180, 0, 0, 0, 44, 99, 112, 114,
    116, 0, 0, 0, 224, 0, 0, 0, 110, 112, 115, 101, 113, 0, 0, 1, 80, 0, 0, 0, 116, 65, 50, 66,
    48, 0, 0, 1, 196, #chunkSize2, 109, 108, 117, 99, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 12, 101, 110,
    85, 83, 0, 0, 0, 16, 0, 0, 0, 28, 0, 50, 0, 53, 0, 116, 0, 46, 0, 51, 0, 100, 0, 108,
    0, 0, 109, 108, 117, 99, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 12, 101, 110, 85, 83, 0, 0,
    0, 82, 0, 0, 0, 28, 0, 67, 0, 111, 0, 112, 0, 121, 0, 114, 0, 105, 0, 103, 0, 104, 0, 116,
    0, 32, 0, 67, 0, 104, 0, 114, 0, 111, 0, 109, 0, 108, 0, 101, 0, 116, 0, 32, 0, 76, 0, 85,
    0, 84, 0, 59, 0, 32, 0, 102, 0, 114, 0, 101, 0, 101, 0, 32, 0, 117, 0, 115, 0, 101, 0, 32,
    0, 119, 0, 105, 0, 116, 0, 104, 0, 32, 0, 76, 0, 85, 0, 84, 0, 0, 112, 115, 101, 113, 0, 0,
    0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 109, 108, 117, 99, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12, 109, 108, 117, 99, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 109, 108, 117, 99, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12, 109, 108,
    117, 99, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12, 109, 65, 66, 32, 0, 0, 0, 0, 3, 3,
    0, 0, 0, 0, 0, 32, 0, 0, 0, 68, 0, 0, 0, 116, 0, 0, 0, 152, #chunkSize3, 99, 117, 114, 118, 0,
    0, 0, 0, 0, 0, 0, 0, 99, 117, 114, 118, 0, 0, 0, 0, 0, 0, 0, 0, 99, 117, 114, 118, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 99, 117, 114, 118, 0, 0, 0, 0, 0, 0, 0, 0, 99, 117, 114, 118, 0,
    0, 0, 0, 0, 0, 0, 0, 99, 117, 114, 118, 0, 0, 0, 0, 0, 0, 0, 0, #lutsize, #lutsize, #lutsize, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0,
  ];
  var tail = [#zerozeroifodd
    99, 117, 114, 118, 0, 0, 0, 0, 0, 0, 0, #lutsize, #curv
    99, 117, 114, 118, 0, 0, 0, 0, 0, 0, 0, #lutsize, #curv
    99, 117, 114, 118, 0, 0, 0, 0, 0, 0, 0, #lutsize, #curv
  ];
  var lut = lutString.split(", ");
  if (lut.length > 0 && lut[lut.length - 1] === "") lut.pop();
  for (var k = 0; k < lut.length; ++k) lut[k] = parseInt(lut[k], 10);
  var parts = [];
  function addBytes(list) {
    for (var i = 0; i < list.length; i += 4096)
      parts.push(String.fromCharCode.apply(null, list.slice(i, i + 4096)));
  }
  addBytes(head);
  addBytes(lut);
  addBytes(tail);
  var profile = parts.join("");

  var select = new ActionDescriptor();
  var channel = new ActionReference();
  channel.putEnumerated(charIDToTypeID("Chnl"), charIDToTypeID("Chnl"), charIDToTypeID("RGB "));
  select.putReference(charIDToTypeID("null"), channel);
  select.putBoolean(charIDToTypeID("MkVs"), false);
  executeAction(charIDToTypeID("slct"), select, DialogModes.NO);
)JS";

// A layer is made only when the active one can't be reused. When the active layer already bears
// the LUT's name and isn't a plain pixel layer, the "setd" step in the next part changes it in
// place, so sending a LUT again under the same name updates one layer instead of stacking copies.
// A pixel layer of that name has no lookup settings to change, hence the kind test. The name
// placeholder stands here twice, and both must get the same text, or the comparison would never
// match the layer made.
constexpr std::string_view kMakeLayerPlain = R"JS(
  var active = app.activeDocument.activeLayer;
  if (active.name != "#lutname" || active.kind == LayerKind.NORMAL) makeLookupLayer("#lutname");
)JS";

// Makes a fresh layer in every run, whatever is active, because the shift tail deletes the target
// layer at the end. Reusing an existing one here would let that deletion take a layer of the
// user's document. The fixed name needs no placeholder.
constexpr std::string_view kMakeLayerShift = R"JS(
  makeLookupLayer("Chromlet");
)JS";

// Finishes addLutLayer, whose opening is in the first part, by writing the LUT into the targeted
// adjustment layer. The layer gets the data twice: as the profile, a string with one character per
// byte, and as the unchanged list text in "LUT3DFileData". makeLookupLayer may stand below its
// caller because function declarations are hoisted in JavaScript. The last line leaves a
// single-quoted literal open: the LUT list must follow directly, without quotes or line breaks,
// and a tail must close it.
constexpr std::string_view kAddLutHeadEnd = R"JS(
  var target = new ActionDescriptor();
  var layerRef = new ActionReference();
  layerRef.putEnumerated(charIDToTypeID("AdjL"), charIDToTypeID("Ordn"), charIDToTypeID("Trgt"));
  target.putReference(charIDToTypeID("null"), layerRef);
  var lookup = new ActionDescriptor();
  lookup.putEnumerated(stringIDToTypeID("lookupType"), stringIDToTypeID("colorLookupType"),
                       stringIDToTypeID("3DLUT"));
  lookup.putString(charIDToTypeID("Nm  "), "Chromlet.3dl");
  lookup.putData(stringIDToTypeID("profile"), profile);
  lookup.putEnumerated(stringIDToTypeID("LUTFormat"), stringIDToTypeID("LUTFormatType"),
                       stringIDToTypeID("LUTFormat3DL"));
  lookup.putData(stringIDToTypeID("LUT3DFileData"), lutString);
  lookup.putString(stringIDToTypeID("LUT3DFileName"), "Chromlet.3dl");
  target.putObject(charIDToTypeID("T   "), stringIDToTypeID("colorLookup"), lookup);
  executeAction(charIDToTypeID("setd"), target, DialogModes.NO);
}
function makeLookupLayer(name) {
  var make = new ActionDescriptor();
  var classRef = new ActionReference();
  classRef.putClass(charIDToTypeID("AdjL"));
  make.putReference(charIDToTypeID("null"), classRef);
  var layer = new ActionDescriptor();
  layer.putString(charIDToTypeID("Nm  "), name);
  layer.putEnumerated(charIDToTypeID("Clr "), charIDToTypeID("Clr "), charIDToTypeID("Grn "));
  layer.putObject(charIDToTypeID("Type"), stringIDToTypeID("colorLookup"), new ActionDescriptor());
  make.putObject(charIDToTypeID("Usng"), charIDToTypeID("AdjL"), layer);
  executeAction(charIDToTypeID("Mk  "), make, DialogModes.NO);
}
var lutStr = ')JS";

// The leading quote ends the literal that the head left open. The call has to stand after that
// assignment, since lutStr is still undefined before it runs.
constexpr std::string_view kAddLutTailPlain = R"JS(';
addLutLayer(lutStr);
})();)JS";

// Uses the LUT layer only as a means to get a selection. With the layer in place the RGB composite
// shows the LUT's result, and setting "fsel" from that channel turns its brightness into the
// selection. Only then are the targeted channel and the targeted layer deleted, in this order;
// deleting the layer earlier would load the selection from the image without the LUT. What remains
// in the document is the selection.
constexpr std::string_view kAddLutTailShift = R"JS(';
addLutLayer(lutStr);
var toSelection = new ActionDescriptor();
var selectionRef = new ActionReference();
selectionRef.putProperty(charIDToTypeID("Chnl"), charIDToTypeID("fsel"));
toSelection.putReference(charIDToTypeID("null"), selectionRef);
var rgbRef = new ActionReference();
rgbRef.putEnumerated(charIDToTypeID("Chnl"), charIDToTypeID("Chnl"), charIDToTypeID("RGB "));
toSelection.putReference(charIDToTypeID("T   "), rgbRef);
executeAction(charIDToTypeID("setd"), toSelection, DialogModes.NO);
var dropChannel = new ActionDescriptor();
var channelRef = new ActionReference();
channelRef.putEnumerated(charIDToTypeID("Chnl"), charIDToTypeID("Ordn"), charIDToTypeID("Trgt"));
dropChannel.putReference(charIDToTypeID("null"), channelRef);
executeAction(charIDToTypeID("Dlt "), dropChannel, DialogModes.NO);
var dropLayer = new ActionDescriptor();
var targetLayerRef = new ActionReference();
targetLayerRef.putEnumerated(charIDToTypeID("Lyr "), charIDToTypeID("Ordn"), charIDToTypeID("Trgt"));
dropLayer.putReference(charIDToTypeID("null"), targetLayerRef);
executeAction(charIDToTypeID("Dlt "), dropLayer, DialogModes.NO);
})();)JS";

// The double quotes are part of the text, so it's a complete JavaScript literal and goes straight
// between the brackets of alert() and new Error(). In a raw string the backslashes before the
// apostrophes reach the script, where the escape yields a bare apostrophe.
constexpr std::string_view kNoDocumentText =
    R"JS("There's no document in Photoshop to load to Chromlet. Please load an image to photoshop before clicking \'Image from PS\'.")JS";

// Shared by both image scripts, which paste it inside their wrapper function so that it adds no
// global name to the host. LZW loses no image data, and the embedded profile keeps the colours
// defined. Only the alpha setting varies: true when a mask was put into an extra channel, false
// otherwise.
constexpr std::string_view kTiffOptions = R"JS(
function tiffOptions(alpha) {
  var options = new TiffSaveOptions();
  options.byteOrder = ByteOrder.MACOS;
  options.layers = false;
  options.alphaChannels = alpha;
  options.transparency = false;
  options.embedColorProfile = true;
  options.imageCompression = TIFFEncoding.TIFFLZW;
  options.saveImagePyramid = false;
  return options;
}
)JS";

// The flag file is removed last, after saveAs has returned, so its absence means that the image is
// fully written. It's also removed when no document is open, once the alert is dismissed, so a
// missing flag alone doesn't prove that there is an image. The third saveAs argument saves a copy,
// which leaves the open document with its own name and file.
const std::string kGetImagePlain = std::string(R"JS((function () {)JS") +
    std::string(kTiffOptions) + R"JS(if (app.documents.length == 0) {
  alert()JS" + std::string(kNoDocumentText) + R"JS();
} else {
  app.activeDocument.saveAs(new File("#filename"), tiffOptions(false), true, Extension.LOWERCASE);
}
new File("#flagfile").remove();
})();)JS";

// Tries three sources in order: a selection, the active layer's mask, then the flattened image
// without alpha. For a selection, a merged temporary layer gets it as a mask; a stored channel
// brings the selection back afterwards. saveWithAlpha works on a duplicate and must copy the mask
// before flatten(), which discards it; this overwrites the clipboard. hasSelection relies on
// bounds throwing when nothing is selected. The flag is removed inside the try, so after an error,
// a missing document included, it stays. The image name placeholder occurs twice.
const std::string kGetImageShift = std::string(R"JS((function () {)JS") +
    std::string(kTiffOptions) + R"JS(
function saveWithAlpha(doc) {
  var copy = doc.duplicate("chromlet_temp");
  var maskSelect = new ActionDescriptor();
  var maskRef = new ActionReference();
  maskRef.putEnumerated(charIDToTypeID("Chnl"), charIDToTypeID("Chnl"), charIDToTypeID("Msk "));
  maskSelect.putReference(charIDToTypeID("null"), maskRef);
  executeAction(charIDToTypeID("slct"), maskSelect, DialogModes.NO);
  copy.selection.selectAll();
  copy.selection.copy();
  copy.flatten();
  copy.channels.removeAll();
  var mask = copy.channels.add();
  mask.kind = ChannelType.MASKEDAREA;
  var colour = new SolidColor();
  colour.lab.l = 54.12;
  colour.lab.a = -52;
  colour.lab.b = -82;
  mask.color = colour;
  mask.opacity = 50;
  copy.paste();
  copy.activeChannels = [copy.channels[0], copy.channels[1], copy.channels[2]];
  copy.saveAs(new File("#filename"), tiffOptions(true), true, Extension.LOWERCASE);
  copy.close(SaveOptions.DONOTSAVECHANGES);
}
function hasSelection(doc) {
  try { return doc.selection.bounds != null; } catch (e) { return false; }
}
function hasUserMask() {
  var ref = new ActionReference();
  ref.putEnumerated(charIDToTypeID("Lyr "), charIDToTypeID("Ordn"), charIDToTypeID("Trgt"));
  return executeActionGet(ref).getBoolean(stringIDToTypeID("hasUserMask"));
}
try {
  if (app.documents.length == 0) throw new Error()JS" + std::string(kNoDocumentText) + R"JS();
  var doc = app.activeDocument;
  if (hasSelection(doc)) {
    var previous = doc.channels.add();
    doc.selection.store(previous);
    var temp = doc.artLayers.add();
    temp.name = "tempLayer";
    var merge = new ActionDescriptor();
    merge.putBoolean(charIDToTypeID("Dplc"), true);
    executeAction(charIDToTypeID("MrgV"), merge, DialogModes.NO);
    var reveal = new ActionDescriptor();
    reveal.putClass(charIDToTypeID("Nw  "), charIDToTypeID("Chnl"));
    var at = new ActionReference();
    at.putEnumerated(charIDToTypeID("Chnl"), charIDToTypeID("Chnl"), charIDToTypeID("Msk "));
    reveal.putReference(charIDToTypeID("At  "), at);
    reveal.putEnumerated(charIDToTypeID("Usng"), charIDToTypeID("UsrM"), charIDToTypeID("RvlS"));
    executeAction(charIDToTypeID("Mk  "), reveal, DialogModes.NO);
    saveWithAlpha(doc);
    temp.remove();
    doc.selection.load(previous);
    previous.remove();
  } else if (hasUserMask()) {
    var layer = doc.activeLayer;
    var visible = layer.visible;
    layer.visible = true;
    saveWithAlpha(doc);
    layer.visible = visible;
  } else {
    var flat = doc.duplicate("chromlet_temp");
    executeAction(charIDToTypeID("FltI"), undefined, DialogModes.NO);
    flat.saveAs(new File("#filename"), tiffOptions(false), true, Extension.LOWERCASE);
    flat.close(SaveOptions.DONOTSAVECHANGES);
  }
  new File("#flagfile").remove();
} catch (e) {
  alert(e.message);
}
})();)JS";

// Places the file with zero offset and then rasterizes it, so the result is an ordinary pixel
// layer and not a placed object. When the file doesn't exist the script ends silently and leaves
// the document as it was. "#Pxl" is Photoshop's ID for the pixel unit and not a placeholder,
// although it starts with the same sign: it must survive the replacement.
constexpr std::string_view kPlaceImage = R"JS((function () {
var file = new File("#imagefilename");
if (file.exists) {
  var place = new ActionDescriptor();
  place.putPath(charIDToTypeID("null"), file);
  place.putInteger(charIDToTypeID("Idnt"), 6);
  place.putEnumerated(charIDToTypeID("FTcs"), charIDToTypeID("QCSt"), charIDToTypeID("Qcsa"));
  var offset = new ActionDescriptor();
  offset.putUnitDouble(charIDToTypeID("Hrzn"), charIDToTypeID("#Pxl"), 0);
  offset.putUnitDouble(charIDToTypeID("Vrtc"), charIDToTypeID("#Pxl"), 0);
  place.putObject(charIDToTypeID("Ofst"), charIDToTypeID("Ofst"), offset);
  executeAction(charIDToTypeID("Plc "), place, DialogModes.NO);
  executeAction(stringIDToTypeID("rasterizePlaced"), undefined, DialogModes.NO);
}
})();)JS";

// Here the flag works the other way round from Photoshop's: it's a file that appears. The second
// call saves the same frame again under the flag's name, so it must stay behind the first. The
// active item has to be a composition; otherwise the first call throws and neither file is made.
constexpr std::string_view kAfterEffectsFrame =
    R"JS(app.project.activeItem.saveFrameToPng(app.project.activeItem.time, new File("#filename"));
app.project.activeItem.saveFrameToPng(app.project.activeItem.time, new File("#flagfile"));)JS";

// The order of the parts is fixed, since each continues the JavaScript of the one before: the
// middle part runs inside addLutLayer, after the profile is built and the RGB channel selected.
// "#chunkSize" is also the beginning of "#chunkSize2" and "#chunkSize3", so a plain text
// replacement has to handle the longer names first.
const std::string kAddLutHeadPlain =
    std::string(kAddLutHeadStart) + std::string(kMakeLayerPlain) + std::string(kAddLutHeadEnd);
// Differs from the plain head only in the middle part, and so contains no LUT name placeholder.
const std::string kAddLutHeadShiftText =
    std::string(kAddLutHeadStart) + std::string(kMakeLayerShift) + std::string(kAddLutHeadEnd);

}  // namespace

// Both operands are std::string objects that live until the program ends, so the view stays valid.
// Replacing one of them by a string literal would make the expression a temporary string and leave
// the view dangling.
std::string_view AddLutTemplateHead(bool shiftHeld) {
  return shiftHeld ? kAddLutHeadShiftText : kAddLutHeadPlain;
}
// Must be asked with the same shiftHeld as the head. The shift tail deletes the targeted layer,
// which behind a plain head could be the named layer that the head reused.
std::string_view AddLutTemplateTail(bool shiftHeld) {
  return shiftHeld ? kAddLutTailShift : kAddLutTailPlain;
}
// Both variants use the same two placeholders, so the caller can fill them alike.
std::string_view GetImageTemplate(bool shiftHeld) {
  return shiftHeld ? kGetImageShift : kGetImagePlain;
}
std::string_view PlaceImageTemplate() { return kPlaceImage; }
std::string_view AfterEffectsFrameTemplate() { return kAfterEffectsFrame; }

}  // namespace chromlet::photoshop_internal
