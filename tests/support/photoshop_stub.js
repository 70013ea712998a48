// Stubs of the Photoshop scripting calls the add-LUT, place and image scripts make, for the
// tests: node photoshop_stub.js <script> <report.json> <profile.icc> <open documents>.
// Runs the script and writes what it asked of the host: files opened, actions, layer names,
// and the profile bytes handed to the colour-lookup layer.
'use strict';
const fs = require('fs');
const vm = require('vm');

const [scriptFile, reportFile, profileFile, docCount] = process.argv.slice(2);
const report = { opened: [], files: [], actions: [], layerNames: [], strings: [], lut3dName: null };

function Descriptor() { this.items = {}; }
for (const kind of ['Reference', 'Boolean', 'String', 'Enumerated', 'Object', 'Class', 'Path',
                    'Integer', 'UnitDouble', 'Double']) {
  Descriptor.prototype['put' + kind] = function (key, ...values) {
    this.items[key] = values;
    if (kind === 'String') report.strings.push(values[0]);
  };
}
Descriptor.prototype.putData = function (key, data) {
  this.items[key] = [data];
  if (key === 'profile') fs.writeFileSync(profileFile, Buffer.from(data, 'latin1'));
  if (key === 'LUT3DFileData') report.lutDataLength = data.length;
};
function Reference() { this.items = []; }
for (const kind of ['Enumerated', 'Class', 'Property'])
  Reference.prototype['put' + kind] = function (...values) { this.items.push(values); };

function File(path) { this.path = path; this.exists = true; report.files.push(path); }
File.prototype.remove = function () { return true; };

const context = {
  app: {
    documents: { length: Number(docCount || 0) },
    activeDocument: { activeLayer: { name: 'Background', kind: 'NORMAL' } },
    open(file) { report.opened.push(file.path); },
  },
  LayerKind: { NORMAL: 'NORMAL' },
  DialogModes: { NO: 3 },
  ActionDescriptor: Descriptor,
  ActionReference: Reference,
  File,
  charIDToTypeID: (id) => id,
  stringIDToTypeID: (id) => id,
  executeAction(event, descriptor) {
    report.actions.push(event);
    if (event === 'Mk  ' && descriptor && descriptor.items['Usng'])
      report.layerNames.push(descriptor.items['Usng'][1].items['Nm  '][0]);
  },
  alert(text) { report.alert = text; },
};
vm.createContext(context);
vm.runInContext(fs.readFileSync(scriptFile, 'utf8'), context, { filename: scriptFile });
fs.writeFileSync(reportFile, JSON.stringify(report));
