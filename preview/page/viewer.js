'use strict';

// The picture: zoom about the cursor, pan, 1:1 and fit, one channel alone, before/after and
// the values stored under the cursor. preview.js hands it every frame through showFrame().

const viewState = {
  scale: 1,
  left: 0,          // where the frame's top left corner is, in the viewer's pixels
  top: 0,
  fitted: true,     // follows the viewer's size until zoomed or panned
  channel: 'rgba',  // 'rgba', 'r', 'g', 'b', 'a' or 'y'
  compare: 'split', // 'split', 'before' (the input whole) or 'after' (the result whole)
  split: 0.5,
  pointer: null,    // the cursor in the viewer's pixels, while it is over it
};
// What the cursor points at, for anyone who checks it (the browser tests do).
window.vektViewer = { state: viewState, pixel: null };

const frames = { before: null, after: null };  // {width, height, pixels} as received
const kLeastScale = 1 / 32;
const kLargestScale = 64;
const kLargestFit = 8;

const byId = (id) => document.getElementById(id);

// ---- Channels -------------------------------------------------------------------------------

const kChannelNames = { rgba: 'RGB', r: 'Red', g: 'Green', b: 'Blue', a: 'Alpha', y: 'Luma' };

// The display bytes of one channel as grey, opaque; colour as it is, over the checkerboard.
function channelView(pixels, channel) {
  if (channel === 'rgba') return pixels;
  const view = new Uint8ClampedArray(pixels.length);
  const pick = { r: 0, g: 1, b: 2, a: 3 }[channel];
  for (let i = 0; i < pixels.length; i += 4) {
    const grey = channel === 'y'
      ? 0.2126 * pixels[i] + 0.7152 * pixels[i + 1] + 0.0722 * pixels[i + 2]
      : pixels[i + pick];
    view[i] = view[i + 1] = view[i + 2] = grey;
    view[i + 3] = 255;
  }
  return view;
}

function paint(which) {
  const frame = frames[which];
  const canvas = byId(which);
  if (!frame) return;
  canvas.width = frame.columns;
  canvas.height = frame.rows;
  const view = channelView(frame.pixels, viewState.channel);
  canvas.getContext('2d').putImageData(
    new ImageData(new Uint8ClampedArray(view.buffer, view.byteOffset, view.length), frame.columns, frame.rows), 0, 0);
}

function showChannel(channel) {
  viewState.channel = viewState.channel === channel ? 'rgba' : channel;
  paint('before');
  paint('after');
  byId('channel').textContent = kChannelNames[viewState.channel];
  byId('viewer').dataset.channel = viewState.channel;
}

// ---- Placing the frame: fit, 1:1, zoom about a point, pan ---------------------------------

function shownFrame() {
  return frames.after || frames.before;
}

function placeStage() {
  const stage = byId('stage');
  const frame = shownFrame();
  if (!frame) return;
  stage.style.left = `${viewState.left}px`;
  stage.style.top = `${viewState.top}px`;
  stage.style.width = `${frame.width * viewState.scale}px`;
  stage.style.height = `${frame.height * viewState.scale}px`;
  stage.classList.toggle('enlarged', viewState.scale > 1);
  byId('zoom').textContent = `${+(viewState.scale * 100).toPrecision(4)}%`;
  showPixel();
}

function centreAt(scale) {
  const frame = shownFrame();
  const box = byId('viewer').getBoundingClientRect();
  viewState.scale = scale;
  viewState.left = Math.round((box.width - frame.width * scale) / 2);
  viewState.top = Math.round((box.height - frame.height * scale) / 2);
}

function fit() {
  const frame = shownFrame();
  if (!frame) return;
  const box = byId('viewer').getBoundingClientRect();
  centreAt(Math.min(box.width / frame.width, box.height / frame.height, kLargestFit));
  viewState.fitted = true;
  placeStage();
}

function viewerPoint() {
  if (viewState.pointer) return viewState.pointer;
  const box = byId('viewer').getBoundingClientRect();
  return { x: box.width / 2, y: box.height / 2 };
}

// Zooms to `scale`, keeping the image point under `at` (viewer pixels) where it is.
function zoomTo(scale, at = viewerPoint()) {
  if (!shownFrame()) return;
  const next = Math.min(kLargestScale, Math.max(kLeastScale, scale));
  const imageX = (at.x - viewState.left) / viewState.scale;
  const imageY = (at.y - viewState.top) / viewState.scale;
  viewState.left = at.x - imageX * next;
  viewState.top = at.y - imageY * next;
  viewState.scale = next;
  viewState.fitted = false;
  placeStage();
}

function oneToOne() {
  zoomTo(1);
  viewState.left = Math.round(viewState.left);
  viewState.top = Math.round(viewState.top);
  placeStage();
}

function pointerIn(event) {
  const box = byId('viewer').getBoundingClientRect();
  return { x: event.clientX - box.left, y: event.clientY - box.top };
}

function setUpViewer() {
  const view = byId('viewer');
  view.addEventListener('wheel', (event) => {
    event.preventDefault();
    const steps = event.deltaMode === 1 ? event.deltaY / 3 : event.deltaY / 100;
    zoomTo(viewState.scale * Math.pow(2, -steps / 2), pointerIn(event));
  }, { passive: false });
  let drag = null;
  view.addEventListener('pointerdown', (event) => {
    if (event.button !== 0 || event.target.closest('#split')) return;
    view.setPointerCapture(event.pointerId);
    drag = { x: event.clientX, y: event.clientY, left: viewState.left, top: viewState.top };
    view.classList.add('panning');
  });
  view.addEventListener('pointermove', (event) => {
    viewState.pointer = pointerIn(event);
    if (drag && view.hasPointerCapture(event.pointerId)) {
      viewState.left = drag.left + event.clientX - drag.x;
      viewState.top = drag.top + event.clientY - drag.y;
      viewState.fitted = false;
      placeStage();
    } else {
      showPixel();
    }
  });
  const endDrag = () => {
    drag = null;
    view.classList.remove('panning');
  };
  view.addEventListener('pointerup', endDrag);
  view.addEventListener('pointercancel', endDrag);
  view.addEventListener('pointerleave', () => {
    if (drag) return;
    viewState.pointer = null;
    showPixel();
  });
  window.addEventListener('resize', () => (viewState.fitted ? fit() : placeStage()));
  setUpSplit();
}

// A new frame from the server, {width, height, columns, rows, step, pixels, scopes}: a frame
// `width` by `height`, of which every step-th pixel came, `columns` by `rows`. A frame of
// another size is fitted again.
function showFrame(which, frame) {
  const before = shownFrame();
  frames[which] = frame;
  paint(which);
  // The scopes are of the result, or of the input while it is shown whole.
  if ((which === 'before') === (viewState.compare === 'before') || !frames.after) updateScopes();
  const now = shownFrame();
  if (viewState.fitted || !before || before.width !== now.width || before.height !== now.height) {
    fit();
  } else {
    placeStage();
  }
}

// ---- Before and after ---------------------------------------------------------------------

function placeSplit() {
  const split = byId('split');
  const percent = viewState.split * 100;
  split.style.left = `${percent}%`;
  split.setAttribute('aria-valuenow', String(Math.round(percent)));
  split.setAttribute('aria-valuetext', `input left of ${Math.round(percent)}%, result right of it`);
  byId('after').style.clipPath = `inset(0 0 0 ${percent}%)`;
}

function showCompare(mode) {
  const changed = viewState.compare !== mode;
  viewState.compare = mode;
  if (changed) updateScopes();
  const stage = byId('stage');
  stage.dataset.compare = mode;
  byId('compare').textContent = { split: 'Input | Result', before: 'Input', after: 'Result' }[mode];
}

// Whether the page shows an input beside the result (a generator has none).
const hasInput = () => !byId('stage').classList.contains('alone');

function flipBeforeAfter() {
  if (!hasInput()) return;
  showCompare(viewState.compare === 'before' ? 'after' : 'before');
}

function setUpSplit() {
  const handle = byId('split');
  const dragSplit = (event) => {
    const box = byId('stage').getBoundingClientRect();
    viewState.split = Math.min(1, Math.max(0, (event.clientX - box.left) / box.width));
    placeSplit();
  };
  handle.addEventListener('pointerdown', (event) => {
    handle.setPointerCapture(event.pointerId);
    handle.focus();
    showCompare('split');
    dragSplit(event);
  });
  handle.addEventListener('pointermove', (event) => {
    if (handle.hasPointerCapture(event.pointerId)) dragSplit(event);
  });
  handle.addEventListener('keydown', (event) => {
    const step = event.shiftKey ? 0.1 : 0.01;
    const moves = { ArrowLeft: -step, ArrowRight: step, Home: -1, End: 1 };
    if (!(event.key in moves)) return;
    event.preventDefault();
    event.stopPropagation();
    showCompare('split');
    viewState.split = Math.min(1, Math.max(0, viewState.split + moves[event.key]));
    placeSplit();
  });
  placeSplit();
  showCompare('split');
}

// ---- The values under the cursor ----------------------------------------------------------

// The image pixel under the cursor, counted from the top left, or null.
function pixelUnderPointer() {
  const frame = shownFrame();
  if (!frame || !viewState.pointer) return null;
  const x = Math.floor((viewState.pointer.x - viewState.left) / viewState.scale);
  const y = Math.floor((viewState.pointer.y - viewState.top) / viewState.scale);
  if (x < 0 || y < 0 || x >= frame.width || y >= frame.height) return null;
  return { x, y };
}

let pixelAsking = false;
let pixelWanted = null;

function valuesText(stored) {
  if (!stored) return '';
  if (stored.values.length === 0) return '(none)';
  const text = stored.values.map((v) => (stored.depth === 'half' || stored.depth === 'float'
    ? v.toFixed(4) : String(v)));
  return `${stored.channels} ${text.join(' ')} (${stored.depth})`;
}

async function askPixel() {
  pixelAsking = true;
  while (pixelWanted) {
    const { x, y } = pixelWanted;
    pixelWanted = null;
    try {
      const response = await fetch(`/api/pixel?x=${x}&y=${y}`);
      if (!response.ok) continue;
      const answer = await response.json();
      // A pixel of a frame older or newer than the one shown is asked for again later.
      const shown = window.vektPreview.last;
      if (!shown || answer.frameId !== shown.frameId) continue;
      const now = pixelUnderPointer();
      if (!now || now.x !== answer.x || now.y !== answer.y) continue;
      window.vektViewer.pixel = answer;
      byId('pixel-where').textContent = `x ${answer.x}, y ${answer.y} (from the top left)`;
      byId('pixel-source').textContent = answer.source ? `Input ${valuesText(answer.source)}` : '';
      byId('pixel-result').textContent = `Result ${valuesText(answer.result)}`;
    } catch {
      // The server went away; the next move asks again.
    }
  }
  pixelAsking = false;
}

function showPixel() {
  const at = pixelUnderPointer();
  if (!at) {
    window.vektViewer.pixel = null;
    for (const id of ['pixel-where', 'pixel-source', 'pixel-result']) byId(id).textContent = '';
    return;
  }
  pixelWanted = at;
  if (!pixelAsking) askPixel();
}

// ---- The display of float and half frames ---------------------------------------------------

// What a render or source request asks for: OpenColorIO's display, exposure and gamma.
function displayView() {
  return {
    display: byId('display').value,
    exposure: Number(byId('exposure').value) || 0,
    gamma: Number(byId('gamma').value) || 1,
    clipping: byId('clipping').checked,
  };
}

// Puts the display controls at `view`'s values where they are given and valid.
function setDisplay(view) {
  if (view.display !== null && [...byId('display').options].some((o) => o.value === view.display)) {
    byId('display').value = view.display;
  }
  const exposure = Number(view.exposure);
  if (view.exposure !== null && exposure >= -20 && exposure <= 20) setDisplayValue('exposure', exposure);
  const gamma = Number(view.gamma);
  if (view.gamma !== null && gamma >= 0.1 && gamma <= 10) setDisplayValue('gamma', gamma);
  byId('clipping').checked = view.clipping;
}

function setDisplayValue(id, value) {
  byId(id).value = String(value);
  byId(`${id}-slider`).value = String(value);
}

function changeExposure(stops) {
  setDisplayValue('exposure', Math.round((Number(byId('exposure').value) + stops) * 10) / 10);
  viewChanged();
}

function resetDisplay() {
  setDisplayValue('exposure', 0);
  setDisplayValue('gamma', 1);
  viewChanged();
}

function nextDisplay() {
  const menu = byId('display');
  menu.selectedIndex = (menu.selectedIndex + 1) % menu.options.length;
  viewChanged();
}

function toggleClipping() {
  byId('clipping').checked = !byId('clipping').checked;
  viewChanged();
}

const clipped = { input: null, result: null };

// What the display transform clipped in the input or the result shown: the X-Vekt-Clipped
// header ("ABOVE,BELOW"), null when the frame was shown as stored.
function showClipped(which, header) {
  clipped[which] = header === null ? null : header.split(',').map(Number);
  const lines = [];
  let any = false;
  for (const [name, counts] of Object.entries(clipped)) {
    if (!counts) continue;
    const [above, below] = counts;
    any ||= above + below > 0;
    lines.push(above + below === 0 ? `Nothing clipped in the ${name}`
      : `Clipped in the ${name}: ${above} pixels above the display's range, ${below} below`);
  }
  byId('clipped').textContent = lines.join('\n');
  byId('clipped').classList.toggle('warning', any);
}

function setUpDisplay(displays) {
  const menu = byId('display');
  for (const name of displays) menu.add(new Option(name, name));
  if (displays.length > 0) menu.value = displays[0];
  menu.addEventListener('change', viewChanged);
  for (const [id, least, most] of [['exposure', -20, 20], ['gamma', 0.1, 10]]) {
    const field = byId(id);
    const slider = byId(`${id}-slider`);
    slider.addEventListener('input', () => {
      field.value = slider.value;
      viewChanged();
    });
    field.addEventListener('input', () => {
      const value = Number(field.value);
      if (field.value === '' || !(value >= least && value <= most)) return;
      slider.value = field.value;
      viewChanged();
    });
  }
  byId('clipping').addEventListener('change', viewChanged);
}

// ---- Scopes of the frame shown: histogram, luma waveform, vectorscope ---------------------

const kWaveformLevels = 128;
const kVectorscopeSize = 128;

// Counts as brightness: the busiest cell white, a single count still visible.
function drawDensity(canvas, counts, width, height, colour) {
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d');
  const image = context.createImageData(width, height);
  let most = 1;
  for (const count of counts) most = Math.max(most, count);
  const scale = 255 / Math.log1p(most);
  for (let i = 0; i < counts.length; ++i) {
    const level = counts[i] === 0 ? 0 : Math.max(64, Math.log1p(counts[i]) * scale);
    image.data[i * 4] = level * colour[0];
    image.data[i * 4 + 1] = level * colour[1];
    image.data[i * 4 + 2] = level * colour[2];
    image.data[i * 4 + 3] = 255;
  }
  context.putImageData(image, 0, 0);
}

function drawHistogram(canvas, histogram) {
  const height = 80;
  canvas.width = 256;
  canvas.height = height;
  const context = canvas.getContext('2d');
  context.fillStyle = '#000';
  context.fillRect(0, 0, 256, height);
  context.globalCompositeOperation = 'lighter';
  let most = 1;
  for (const counts of histogram) for (const count of counts) most = Math.max(most, count);
  ['#f00', '#0f0', '#00f'].forEach((colour, c) => {
    context.fillStyle = colour;
    for (let v = 0; v < 256; ++v) {
      const bar = Math.round((histogram[c][v] / most) * height);
      if (bar > 0) context.fillRect(v, height - bar, 1, bar);
    }
  });
  context.globalCompositeOperation = 'source-over';
}

// The scopes the server counted of the frame shown (cli/preview/scopes.h).
function updateScopes() {
  const frame = viewState.compare === 'before' ? frames.before : shownFrame();
  if (byId('scopes').hidden || !frame || !frame.scopes) return;
  const measured = frame.scopes;
  window.vektViewer.scopes = measured;
  drawHistogram(byId('histogram'), measured.histogram);
  drawDensity(byId('waveform'), measured.waveform, measured.waveformColumns, kWaveformLevels, [0.6, 1, 0.6]);
  drawDensity(byId('vectorscope'), measured.vectorscope, kVectorscopeSize, kVectorscopeSize, [1, 1, 1]);
}

function toggleScopes() {
  byId('scopes').hidden = !byId('scopes').hidden;
  updateScopes();
}

// ---- Keys ---------------------------------------------------------------------------------

function toggleFullScreen() {
  if (document.fullscreenElement) {
    document.exitFullscreen();
  } else {
    document.querySelector('main').requestFullscreen().catch(() => {});
  }
}

function toggleHelp(show = byId('help').hidden) {
  byId('help').hidden = !show;
  if (show) byId('help-close').focus();
}

// Key, what it does; the help overlay lists them in this order.
const viewerKeys = [
  ['+ / =', 'Zoom in about the cursor (the wheel too)', () => zoomTo(viewState.scale * 2)],
  ['-', 'Zoom out about the cursor', () => zoomTo(viewState.scale / 2)],
  ['1', 'Pixels 1:1', oneToOne],
  ['f', 'Fit the frame to the viewer', fit],
  ['F', 'Full screen (Shift+F)', toggleFullScreen],
  ['Drag', 'Pan', null],
  ['r g b a y', 'Red, green, blue, alpha or luma alone; the same key again for colour', null],
  ['c', 'Colour', () => showChannel('rgba')],
  ['x', 'Before/after: the input whole, then the result whole', flipBeforeAfter],
  ['w', 'The split between input and result (arrows move it when it has focus)', () => showCompare('split')],
  ['[ / ]', 'Exposure down or up half a stop (float and half frames)', null],
  ['0', 'Exposure 0 and gamma 1', resetDisplay],
  ['d', 'The next display', nextDisplay],
  ['k', 'Clipping shown or not', toggleClipping],
  ['s', 'Scopes shown or hidden', toggleScopes],
  ['?', 'This help; Esc closes it', () => toggleHelp()],
];

// More keys from the rest of the page: [key, what it does, action].
const pageKeys = [];

function keyAction(key) {
  if ('rgbay'.includes(key) && key.length === 1) return () => showChannel(key);
  if (key === '[' || key === ']') return () => changeExposure(key === '[' ? -0.5 : 0.5);
  if (key === ',' || key === 'ArrowLeft') return () => stepFrame(-1);
  if (key === '.' || key === 'ArrowRight') return () => stepFrame(1);
  if (key === ' ') key = 'Space';
  if (key === '=') key = '+ / =';
  if (key === '+') key = '+ / =';
  for (const [name, , action] of [...viewerKeys, ...pageKeys]) {
    if (name === key && action) return action;
  }
  return null;
}

function fillHelp() {
  const list = byId('help-keys');
  for (const [key, what] of [...viewerKeys, ...pageKeys]) {
    const term = document.createElement('dt');
    term.textContent = key;
    const description = document.createElement('dd');
    description.textContent = what;
    list.append(term, description);
  }
}

function setUpKeys() {
  fillHelp();
  byId('help-close').addEventListener('click', () => toggleHelp(false));
  byId('help-button').addEventListener('click', () => toggleHelp(true));
  byId('fullscreen').addEventListener('click', toggleFullScreen);
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && !byId('help').hidden) {
      toggleHelp(false);
      return;
    }
    if (event.ctrlKey || event.metaKey || event.altKey) return;
    // Keys typed into a field or a menu are theirs.
    if (event.target.closest('input, select, textarea')) return;
    // Space on a button presses it.
    if (event.key === ' ' && event.target.closest('button')) return;
    const action = keyAction(event.key);
    if (!action) return;
    event.preventDefault();
    action();
  });
}
