'use strict';

// What the page last showed, for anyone who wants to check it (the browser tests do).
const vektPreview = {
  renders: 0,      // frames shown
  busy: false,     // a render request is in flight or waiting
  error: '',
  last: null,      // {width, height, pixels, command, settings, renderMs}
  timings: [],     // request-to-image milliseconds, newest last
  drawnTimings: [], // request to the image and its scopes drawn, milliseconds
};
window.vektPreview = vektPreview;

const $ = (id) => document.getElementById(id);
let session = null;
let effect = null;

// ---- Parameter controls, built from the plug-in's own descriptions --------------------------

const numberText = (value, integers) => String(integers ? Math.round(value) : value);

function sliderRange(param, index) {
  const pick = (list) => (list && list[index] !== null && list[index] !== undefined ? list[index] : null);
  let low = pick(param.displayMin) ?? pick(param.min);
  let high = pick(param.displayMax) ?? pick(param.max);
  const start = pick(param.default) ?? 0;
  if (low === null || high === null || !(high > low)) {
    low = Math.min(start, 0) - (start === 0 ? 0 : Math.abs(start));
    high = Math.max(start, 1) + Math.abs(start);
  }
  return [low, high];
}

function numberInput(param, index, integers) {
  const input = document.createElement('input');
  input.type = 'number';
  input.className = 'value';
  input.step = integers ? '1' : 'any';
  if (param.min && param.min[index] !== null) input.min = param.min[index];
  if (param.max && param.max[index] !== null) input.max = param.max[index];
  input.value = numberText(param.default[index], integers);
  return input;
}

function rowFor(param, body) {
  const row = document.createElement('div');
  row.className = 'row';
  row.dataset.param = param.name;
  const label = document.createElement('span');
  label.className = 'label';
  label.textContent = param.label;
  label.title = param.hint ? `${param.name}: ${param.hint}` : param.name;
  row.append(label, body);
  return row;
}

function pair(...children) {
  const span = document.createElement('span');
  span.className = 'pair';
  span.append(...children);
  return span;
}

// Fields that share the row's width: a colour's components, a 2-D or 3-D value.
function values(...children) {
  const span = pair(...children);
  span.classList.add('values');
  return span;
}

// A slider and a number field that follow each other.
function sliderControl(param, index, integers, changed) {
  const [low, high] = sliderRange(param, index);
  const slider = document.createElement('input');
  slider.type = 'range';
  slider.min = low;
  slider.max = high;
  slider.step = integers ? '1' : String((high - low) / 1000);
  slider.value = param.default[index];
  const field = numberInput(param, index, integers);
  slider.addEventListener('input', () => {
    field.value = numberText(Number(slider.value), integers);
    changed();
  });
  field.addEventListener('input', () => {
    // A number half typed ("-", "1e") waits for the rest.
    if (field.value === '') return;
    if (field.checkValidity()) slider.value = field.value;
    changed();
  });
  const set = (text, except) => {
    if (field !== except) field.value = text;
    slider.value = text;
  };
  return { element: pair(slider, field), slider, field, text: () => field.value, set };
}

const hex = (value) => Math.round(Math.min(1, Math.max(0, value)) * 255).toString(16).padStart(2, '0');

function colourControl(param, changed) {
  const picker = document.createElement('input');
  picker.type = 'color';
  const fields = param.default.map((_, i) => numberInput(param, i, false));
  const showPicker = () => {
    picker.value = '#' + fields.slice(0, 3).map((f) => hex(Number(f.value))).join('');
  };
  showPicker();
  picker.addEventListener('input', () => {
    const v = picker.value;
    for (let i = 0; i < 3; ++i) fields[i].value = String(parseInt(v.substr(1 + 2 * i, 2), 16) / 255);
    changed();
  });
  for (const field of fields) {
    field.addEventListener('input', () => {
      if (field.value === '') return;
      showPicker();
      changed();
    });
  }
  const set = (text, except) => {
    text.split(',').forEach((value, i) => { if (fields[i] && fields[i] !== except) fields[i].value = value; });
    showPicker();
  };
  return { element: values(picker, ...fields), picker, fields, text: () => fields.map((f) => f.value).join(','), set };
}

function controlFor(param, changed) {
  switch (param.kind) {
    case 'double':
    case 'integer':
      return sliderControl(param, 0, param.kind === 'integer', changed);
    case 'boolean': {
      const box = document.createElement('input');
      box.type = 'checkbox';
      box.checked = param.default[0] !== 0;
      box.addEventListener('change', changed);
      return { element: box, box, text: () => (box.checked ? 'true' : 'false'),
               set: (text) => { box.checked = text === 'true'; } };
    }
    case 'choice': {
      const menu = document.createElement('select');
      param.choices.forEach((choice, i) => menu.add(new Option(choice, String(i))));
      menu.value = String(param.default[0]);
      menu.addEventListener('change', changed);
      return { element: menu, menu, text: () => param.choices[Number(menu.value)],
               set: (text) => { menu.value = String(Math.max(0, param.choices.indexOf(text))); } };
    }
    case 'rgb':
    case 'rgba':
      return colourControl(param, changed);
    case 'string': {
      const field = document.createElement('input');
      field.type = 'text';
      field.maxLength = 1000;
      field.value = param.default;
      field.addEventListener('input', changed);
      return { element: field, field, text: () => field.value,
               set: (text, except) => { if (field !== except) field.value = text; } };
    }
    default: {
      // Two or three numbers: 2-D and 3-D parameters.
      const integers = param.kind.startsWith('integer');
      const fields = param.default.map((_, i) => numberInput(param, i, integers));
      for (const field of fields) field.addEventListener('input', () => { if (field.value !== '') changed(); });
      const set = (text, except) => text.split(',').forEach((value, i) => {
        if (fields[i] && fields[i] !== except) fields[i].value = value;
      });
      return { element: values(...fields), fields, text: () => fields.map((f) => f.value).join(','), set };
    }
  }
}

let controls = [];

function defaultText(param) {
  if (param.kind === 'string') return param.default;
  if (param.kind === 'boolean') return param.default[0] !== 0 ? 'true' : 'false';
  if (param.kind === 'choice') return param.choices[param.default[0]];
  return param.default.map((v) => numberText(v, param.kind.startsWith('integer'))).join(',');
}

// The text of each parameter in a list of settings.
function settingsMap(list) {
  const given = new Map();
  for (const setting of list) {
    const at = setting.indexOf('=');
    given.set(setting.slice(0, at), setting.slice(at + 1));
  }
  return given;
}

// Puts the controls at `list` (settings as settings() gives them), defaults where it has none.
// `except`, an element being typed into, keeps its text.
function applySettings(list, except = null) {
  const given = settingsMap(list);
  keys.clear();
  for (const [name, text] of given) {
    const at = name.indexOf('@');
    if (at < 0) continue;
    const param = name.slice(0, at);
    if (!keys.has(param)) keys.set(param, new Map());
    keys.get(param).set(Number(name.slice(at + 1)), text);
  }
  for (const { param, control } of controls) {
    const keyed = keys.get(param.name);
    const here = keyed && (keyed.get(currentFrame()) ?? keyed.values().next().value);
    control.set(here ?? (given.has(param.name) ? given.get(param.name) : defaultText(param)), except);
  }
  showKeys();
}

// After a refused value, every control shows the value of the frame shown, the one last
// accepted; the field being typed into keeps its text until it is left.
function restoreAccepted(except = null) {
  const last = vektPreview.last;
  if (!last || last.effect !== effect.name) return;
  applySettings(last.settings, except);
}

function buildControls() {
  const form = $('params');
  form.replaceChildren();
  keys.clear();
  controls = effect.params.map((param) => {
    const control = controlFor(param, () => controlChanged(param));
    const row = rowFor(param, control.element);
    if (param.kind !== 'string') {
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'key';
      button.textContent = '◆';
      button.title = 'Key at this frame (K for the last one moved); again to remove it';
      button.setAttribute('aria-label', `Key ${param.label} at this frame`);
      button.addEventListener('click', () => toggleKey(param, control));
      row.append(button);
    }
    form.append(row);
    return { param, control };
  });
  if (controls.length === 0) form.textContent = 'This effect has no parameters.';
  showKeys();
}

// ---- Keyframes: values by frame, interpolated by the host between them --------------------

const keys = new Map();  // parameter name -> Map(frame -> text)
let lastMoved = null;    // the parameter whose control moved last, for the K key

// The frame shown, or 0 where there are no frames to step through.
function currentFrame() {
  return frameNumber();
}

function controlChanged(param) {
  lastMoved = param.name;
  const keyed = keys.get(param.name);
  if (keyed && keyed.size > 0) {
    // A keyed parameter moved: its key at this frame, made or moved.
    const { control } = controls.find((c) => c.param === param);
    keyed.set(currentFrame(), control.text());
    showKeys();
  }
  requestRender();
}

function toggleKey(param, control) {
  if (!keys.has(param.name)) keys.set(param.name, new Map());
  const keyed = keys.get(param.name);
  const frame = currentFrame();
  if (keyed.has(frame)) {
    keyed.delete(frame);
  } else {
    keyed.set(frame, control.text());
  }
  if (keyed.size === 0) keys.delete(param.name);
  showKeys();
  requestRender();
}

function keyLastMoved() {
  const found = controls.find((c) => c.param.name === lastMoved) || controls[0];
  if (found) toggleKey(found.param, found.control);
}

function showKeys() {
  const frame = currentFrame();
  for (const { param } of controls) {
    const row = document.querySelector(`#params [data-param="${CSS.escape(param.name)}"]`);
    const keyed = keys.get(param.name);
    row.classList.toggle('keyed', !!keyed);
    row.classList.toggle('on-key', !!keyed && keyed.has(frame));
    row.title = keyed ? `Keys at frames ${[...keyed.keys()].sort((a, b) => a - b).join(', ')}` : '';
  }
}

// The host's value of each keyed parameter at the frame shown.
function showKeyedValues(values) {
  for (const { param, control } of controls) {
    if (keys.has(param.name) && values[param.name] !== undefined) {
      control.set(values[param.name], document.activeElement);
    }
  }
  showKeys();
}

// "NAME=VALUE" for every parameter not at its default, as --set takes them.
function settings() {
  const list = [];
  for (const { param, control } of controls) {
    const keyed = keys.get(param.name);
    if (keyed) {
      for (const frame of [...keyed.keys()].sort((a, b) => a - b)) list.push(`${param.name}@${frame}=${keyed.get(frame)}`);
      continue;
    }
    const text = control.text();
    if (text !== defaultText(param) || param.name === 'Transition') list.push(`${param.name}=${text}`);
  }
  return list;
}

// ---- Inputs -------------------------------------------------------------------------------

const inputByName = (name) => session.inputs.find((input) => input.name === name);

function fillInputMenu(menu) {
  menu.replaceChildren();
  for (const input of session.inputs) menu.add(new Option(input.shown, input.name));
}

function chosenInputs() {
  if (effect.context === 'transition') return [$('from').value, $('to').value];
  if (effect.context === 'generator') return [];
  return [$('source').value];
}

// The frames every chosen sequence has; null when none is a sequence.
function commonFrames() {
  let frames = null;
  for (const name of chosenInputs()) {
    const input = inputByName(name);
    if (!input || input.frames.length === 0) continue;
    frames = frames === null ? input.frames : frames.filter((f) => input.frames.includes(f));
  }
  return frames;
}

function showInputs() {
  const context = effect.context;
  $('source-row').hidden = context !== 'filter';
  $('from-row').hidden = context !== 'transition';
  $('to-row').hidden = context !== 'transition';
  $('size-row').hidden = context !== 'generator';
  const frames = commonFrames();
  $('frame-row').hidden = !frames || frames.length < 2;
  $('play-row').hidden = $('frame-row').hidden;
  $('played').hidden = $('frame-row').hidden;
  if (frames && frames.length > 0) {
    const slider = $('frame');
    slider.min = frames[0];
    slider.max = frames[frames.length - 1];
    if (Number(slider.value) < frames[0] || Number(slider.value) > frames[frames.length - 1]) slider.value = frames[0];
    $('frame-number').value = slider.value;
  }
}

function frameNumber() {
  const frames = commonFrames();
  if (!frames || frames.length === 0) return 0;
  const wanted = Number($('frame').value);
  // The nearest frame the sequences have.
  return frames.reduce((best, f) => (Math.abs(f - wanted) < Math.abs(best - wanted) ? f : best), frames[0]);
}

// ---- Rendering: one request in flight, and only the latest setting waits ----------------

let inFlight = false;
let waiting = false;

function showError(text) {
  vektPreview.error = text;
  $('error').textContent = text;
  $('error').hidden = !text;
}

async function errorText(response) {
  try {
    return (await response.json()).error;
  } catch {
    return `${response.status} ${response.statusText}`;
  }
}

let sourceShown = '';

// Which input frame, shown how, a request shows beside its result.
function sourceKey(request) {
  return request.inputs.length === 0 ? ''
    : `${request.inputs[0]}@${request.frame}/${request.step}@${JSON.stringify(request.view)}`;
}

// A render of what the controls say, at `frame`, every `step`th pixel; the input's frame comes
// with the result when the one shown is another.
function renderRequest(frame = frameNumber(), step = 1) {
  const request = {
    effect: effect.name,
    inputs: chosenInputs(),
    size: `${$('width').value}x${$('height').value}`,
    frame,
    settings: settings(),
    view: displayView(),
    scopes: true,
    step,
  };
  request.withSource = request.inputs.length > 0 && sourceKey(request) !== sourceShown;
  request.frameRate = request.inputs.length > 0 && request.inputs[0] !== rateRead;
  return request;
}

// The input whose file's frame rate was last asked for: the rate field takes it once, then
// stays as the user sets it until another input is chosen.
let rateRead = null;

function showFileRate(request, headers) {
  if (!request.frameRate) return;
  rateRead = request.inputs[0];
  const rate = Number(headers.get('X-Vekt-Frames-Per-Second'));
  const stated = headers.has('X-Vekt-Frames-Per-Second') && rate > 0 && rate <= 240;
  if (stated && !playback.playing) $('fps').value = String(Math.round(rate * 1000) / 1000);
  $('fps').title = stated ? `The file states ${rate} frames a second` : '';
}

// The counts of a frame's scopes, as the server lays them out (cli/preview/scopes.h).
function scopesOf(counts, columns) {
  const waveformEnd = 768 + columns * 128;
  return {
    histogram: [counts.subarray(0, 256), counts.subarray(256, 512), counts.subarray(512, 768)],
    waveform: counts.subarray(768, waveformEnd),
    waveformColumns: columns,
    vectorscope: counts.subarray(waveformEnd),
  };
}

// The frames of an answer: the result's pixels, the input's when sent, then their scopes. A
// frame sent as every step-th pixel of its rows and columns has `columns` by `rows` pixels.
function framesOf(headers, buffer) {
  const part = (prefix) => {
    const number = (name) => Number(headers.get(`X-Vekt-${prefix}${name}`));
    const step = headers.has(`X-Vekt-${prefix}Step`) ? number('Step') : 1;
    return {
      columns: number('Width'),
      rows: number('Height'),
      step,
      width: step === 1 ? number('Width') : number('Frame-Width'),
      height: step === 1 ? number('Height') : number('Frame-Height'),
      clipped: headers.get(`X-Vekt-${prefix}Clipped`),
    };
  };
  const parts = [part('')];
  if (headers.has('X-Vekt-Source-Width')) parts.push(part('Source-'));
  let at = 0;
  for (const frame of parts) {
    frame.pixels = new Uint8Array(buffer, at, frame.columns * frame.rows * 4);
    at += frame.pixels.length;
  }
  const columns = (headers.get('X-Vekt-Scope-Columns') || '').split(',').filter(Boolean).map(Number);
  columns.forEach((count, i) => {
    const counts = new Uint32Array(buffer, at, 768 + count * 128 + 128 * 128);
    parts[i].scopes = scopesOf(counts, count);
    at += counts.byteLength;
  });
  if (at !== buffer.byteLength) throw new Error('the server answered a frame of another size than it said');
  return { result: parts[0], source: parts[1] || null };
}

// Sends a render request; the answer as it came, with when it was asked for.
async function fetchRender(request) {
  const started = performance.now();
  const response = await fetch('/api/render', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(request),
  });
  if (!response.ok) throw Object.assign(new Error(await errorText(response)), { status: response.status });
  const buffer = await response.arrayBuffer();
  return { request, headers: response.headers, buffer, started, received: performance.now() - started };
}

// Shows a render's answer: the input beside it when sent, the command line, the timings.
function showAnswer({ request, headers, buffer, started, received }) {
  const { result, source } = framesOf(headers, buffer);
  const { width, height, pixels } = result;
  const command = decodeURIComponent(headers.get('X-Vekt-Command') || '');
  $('stage').classList.toggle('alone', request.inputs.length === 0);
  if (source) {
    showClipped('input', source.clipped);
    showFrame('before', source);
    sourceShown = sourceKey(request);
  } else if (request.inputs.length === 0) {
    showClipped('input', null);
    showFrame('before', { ...result, pixels: new Uint8Array(result.pixels.length), scopes: null });
  }
  showClipped('result', result.clipped);
  showFileRate(request, headers);
  showKeyedValues(JSON.parse(decodeURIComponent(headers.get('X-Vekt-Keyed-Values') || '%7B%7D')));
  vektPreview.timings.push(received);
  if (vektPreview.timings.length > 1000) vektPreview.timings.shift();
  vektPreview.last = {
    width, height, pixels, command, settings: request.settings, effect: request.effect,
    renderMs: Number(headers.get('X-Vekt-Render-Ms')),
    frameId: Number(headers.get('X-Vekt-Frame-Id')),
  };
  vektPreview.renders += 1;
  showFrame('after', result);
  vektPreview.drawnTimings.push(performance.now() - started);
  if (vektPreview.drawnTimings.length > 1000) vektPreview.drawnTimings.shift();
  $('command').value = command;
  $('python').value = pythonCall(request);
  countPlayed();
  keepInAddress();
  $('timing').textContent =
    `${width}×${height}: rendered in ${headers.get('X-Vekt-Render-Ms')} ms, ` +
    `request to image ${received.toFixed(1)} ms`;
  showError('');
}

async function renderOnce() {
  showAnswer(await fetchRender(renderRequest()));
}

async function renderLoop() {
  inFlight = true;
  while (waiting) {
    waiting = false;
    try {
      await renderOnce();
    } catch (error) {
      showError(error.message);
      if (!waiting) restoreAccepted(document.activeElement);
    }
  }
  inFlight = false;
  showBusy();
}

// Busy while a render is asked for, waits, or a playing sequence's are in flight.
function showBusy() {
  vektPreview.busy = inFlight || waiting || playback.playing || playback.asking > 0;
}

function requestRender() {
  waiting = true;
  vektPreview.busy = true;
  if (!inFlight) renderLoop();
}

// ---- The page ------------------------------------------------------------------------------

// The display, exposure or gamma changed: the input and the result are shown again.
function viewChanged() {
  sourceShown = '';
  requestRender();
}

function chooseEffect(name) {
  effect = session.effects.find((e) => e.name === name);
  buildControls();
  showInputs();
  sourceShown = '';
  requestRender();
}

// ---- What the page shows, as one record: for snapshots A and B and for the address -------

function pageState() {
  return {
    effect: effect.name,
    source: $('source').value,
    from: $('from').value,
    to: $('to').value,
    width: $('width').value,
    height: $('height').value,
    frame: String(frameNumber()),
    settings: settings(),
  };
}

// Shows `state` (as pageState() gives it); the parts it lacks or the session cannot offer stay
// as they are.
function applyPageState(state) {
  const known = session.effects.find((e) => e.name === state.effect);
  if (known && known !== effect) {
    $('effect').value = known.name;
    effect = known;
    buildControls();
  }
  for (const id of ['source', 'from', 'to']) {
    if (state[id] && inputByName(state[id])) $(id).value = state[id];
  }
  for (const id of ['width', 'height']) {
    if (/^[0-9]{1,4}$/.test(state[id] || '')) $(id).value = state[id];
  }
  showInputs();
  if (/^-?[0-9]{1,9}$/.test(state.frame || '')) {
    $('frame').value = state.frame;
    $('frame-number').value = String(frameNumber());
  }
  if (Array.isArray(state.settings)) applySettings(state.settings.filter((s) => typeof s === 'string'));
  sourceShown = '';
  requestRender();
}

// ---- Time: stepping and playing a sequence -----------------------------------------------

// Shows frame `frame` of the sequences (the nearest they have).
function goToFrame(frame) {
  $('frame').value = String(frame);
  $('frame-number').value = String(frameNumber());
  sourceShown = '';
  requestRender();
}

function stepFrame(by) {
  const frames = commonFrames();
  if (!frames || frames.length < 2) return;
  const at = frames.indexOf(frameNumber());
  goToFrame(frames[Math.min(frames.length - 1, Math.max(0, at + by))]);
}

// Playing asks for the frames ahead, a few at a time, so that the server decodes the next
// ones on spare cores while one renders and the page draws another; each is asked for as the
// frame due when its answer should come, and shown when its time comes. A slow frame drops
// the ones it overran rather than falling behind; the rate achieved is shown.
const kPlayAhead = 4;
const playback = {
  playing: false, started: 0, from: 0, shownAt: [], dropped: 0,
  run: 0,          // counts the times playing started, so that a run's late answers are not another's
  asking: 0,       // requests in flight
  lastAsked: -1,   // the last place asked for, counted from the start
  lastShown: -1,
  roundTrip: 100,  // milliseconds from a request to its answer, smoothed
  arrived: new Map(),  // place -> answer, waiting for its time
};
vektPreview.playback = playback;

function playRate() {
  const rate = Number($('fps').value);
  return rate > 0 && rate <= 240 ? rate : 24;
}

// The place in the sequence due at `time`, counted from where playing started.
const duePlace = (time) => Math.floor(((time - playback.started) / 1000) * playRate());

function togglePlay() {
  const frames = commonFrames();
  if (playback.playing || !frames || frames.length < 2) {
    playback.playing = false;
    $('play').textContent = 'Play';
    settlePlayback();
    return;
  }
  Object.assign(playback, {
    playing: true, started: performance.now(), from: Math.max(0, frames.indexOf(frameNumber())),
    shownAt: [], dropped: 0, lastAsked: -1, lastShown: -1, arrived: new Map(), run: playback.run + 1,
  });
  $('play').textContent = 'Stop';
  showBusy();
  requestAnimationFrame(playTick);
}

// Once stopped and answered, the frame shown is rendered again, so that the values under the
// cursor and a save are of it rather than of a frame asked for ahead and never shown.
function settlePlayback() {
  if (playback.playing || playback.asking > 0) return;
  showBusy();
  if (playback.lastShown >= 0) requestRender();
}

// While playing, frames come at the size they are shown at, a whole fraction of theirs, so that
// fewer bytes pass; a paused frame comes whole.
function shownStep() {
  return Math.max(1, Math.min(16, Math.floor(1 / (viewState.scale * (window.devicePixelRatio || 1)))));
}

function askAhead(frames) {
  const lead = Math.ceil((playback.roundTrip / 1000) * playRate());
  const place = Math.max(playback.lastAsked + 1, duePlace(performance.now()) + lead);
  playback.lastAsked = place;
  playback.asking += 1;
  const run = playback.run;
  fetchRender(renderRequest(frames[(playback.from + place) % frames.length], shownStep())).then((answer) => {
    playback.roundTrip = 0.8 * playback.roundTrip + 0.2 * answer.received;
    const current = playback.playing && run === playback.run;
    if (current && place > playback.lastShown) playback.arrived.set(place, answer);
  }, (error) => {
    // A frame the server is too busy for is dropped; any other failure stops playing.
    if (error.status === 503 || run !== playback.run) return;
    if (playback.playing) togglePlay();
    showError(error.message);
  }).finally(() => {
    playback.asking -= 1;
    settlePlayback();
  });
}

// The latest answer whose time has come is shown; those before it are dropped.
function showDue() {
  const due = duePlace(performance.now());
  let latest = -1;
  for (const place of playback.arrived.keys()) if (place <= due && place > latest) latest = place;
  if (latest < 0) return;
  const answer = playback.arrived.get(latest);
  for (const place of [...playback.arrived.keys()]) if (place <= latest) playback.arrived.delete(place);
  if (playback.lastShown >= 0) playback.dropped += latest - playback.lastShown - 1;
  playback.lastShown = latest;
  $('frame').value = String(answer.request.frame);
  $('frame-number').value = String(answer.request.frame);
  showAnswer(answer);
}

function playTick() {
  if (!playback.playing) return;
  const frames = commonFrames();
  if (!frames || frames.length < 2) {
    togglePlay();
    return;
  }
  while (playback.asking < kPlayAhead) askAhead(frames);
  showDue();
  requestAnimationFrame(playTick);
}

// A frame shown while playing: the rate over the last second.
function countPlayed() {
  if (!playback.playing) return;
  const now = performance.now();
  playback.shownAt.push(now);
  while (playback.shownAt.length > 0 && playback.shownAt[0] <= now - 1000) playback.shownAt.shift();
  const span = Math.min(1000, now - playback.started);
  playback.achieved = span > 0 ? (playback.shownAt.length * 1000) / span : 0;
  $('played').textContent = `${playback.achieved.toFixed(1)} of ${playRate()} frames a second, ` +
    `${playback.dropped} dropped`;
}

pageKeys.push(
  ['Space', 'Play the sequence at its rate, or stop', togglePlay],
  [', / .', 'The frame before or after (← and → too)', null],
);

// ---- The same frame from Python ------------------------------------------------------------

function pythonValue(param, text) {
  switch (param.kind) {
    case 'double':
    case 'integer':
      return text;
    case 'boolean':
      return text === 'true' ? 'True' : 'False';
    case 'choice':
    case 'string':
      return JSON.stringify(text);
    default:
      return `(${text.split(',').join(', ')})`;
  }
}

// vekt.Effect(...).render(...) with the settings of `request`, keys as {frame: value}.
function pythonCall(request) {
  const words = [];
  const sources = request.inputs.length === 2 ? ['source_from=from_pixels', 'source_to=to_pixels']
    : request.inputs.length === 1 ? ['source=pixels'] : [`size=(${request.size.replace('x', ', ')})`];
  words.push(...sources);
  if (!$('frame-row').hidden) words.push(`time=${request.frame}`);
  const byName = new Map();
  for (const setting of request.settings) {
    const equals = setting.indexOf('=');
    const [name, frame] = setting.slice(0, equals).split('@');
    const param = effect.params.find((p) => p.name === name);
    if (!param) continue;
    const value = pythonValue(param, setting.slice(equals + 1));
    if (frame === undefined) {
      byName.set(name, value);
    } else {
      const keyed = byName.get(name) instanceof Map ? byName.get(name) : new Map();
      keyed.set(frame, value);
      byName.set(name, keyed);
    }
  }
  for (const [name, value] of byName) {
    words.push(`${name}=${value instanceof Map
      ? `{${[...value].map(([frame, v]) => `${frame}: ${v}`).join(', ')}}` : value}`);
  }
  return `vekt.Effect(${JSON.stringify(effect.name)}).render(${words.join(', ')})`;
}

// ---- The address holds what is shown, so that a reload or a shared link shows it again ------

function addressOf(state, view) {
  const address = new URLSearchParams();
  address.set('effect', state.effect);
  const context = effect.context;
  if (context === 'filter') address.set('source', state.source);
  if (context === 'transition') {
    address.set('from', state.from);
    address.set('to', state.to);
  }
  if (context === 'generator') address.set('size', `${state.width}x${state.height}`);
  if (!$('frame-row').hidden) address.set('frame', state.frame);
  for (const setting of state.settings) address.append('set', setting);
  if (view.display !== (session.displays[0] || '')) address.set('display', view.display);
  if (view.exposure !== 0) address.set('exposure', String(view.exposure));
  if (view.gamma !== 1) address.set('gamma', String(view.gamma));
  if (view.clipping) address.set('clipping', 'true');
  return address;
}

function keepInAddress() {
  const state = { ...pageState(), settings: vektPreview.last.settings };
  const hash = '#' + addressOf(state, displayView()).toString();
  if (location.hash !== hash) history.replaceState(null, '', hash);
}

// The state an address names, or null when it names none.
function stateInAddress() {
  const address = new URLSearchParams(location.hash.slice(1));
  if (!address.has('effect')) return null;
  const [width, height] = (address.get('size') || 'x').split('x');
  return {
    state: {
      effect: address.get('effect'), source: address.get('source'), from: address.get('from'),
      to: address.get('to'), width, height, frame: address.get('frame'),
      settings: address.getAll('set'),
    },
    view: {
      display: address.get('display'), exposure: address.get('exposure'),
      gamma: address.get('gamma'), clipping: address.get('clipping') === 'true',
    },
  };
}

// Shows what the address names; false when it names nothing this preview has.
function showAddress() {
  const named = stateInAddress();
  if (!named || !session.effects.some((e) => e.name === named.state.effect)) return false;
  setDisplay(named.view);
  applyPageState(named.state);
  return true;
}

// ---- Saving the frame shown beside its input ------------------------------------------------

function suggestedName() {
  const input = chosenInputs()[0] || (session.inputs[0] && session.inputs[0].name) || '';
  const stem = (input.split('/').pop() || 'frame').replace(/\.[^.]*$/, '').replace(/[^A-Za-z0-9_-]+/g, '_');
  const wide = /\.(exr|hdr)$/i.test(input);
  return `${stem || 'frame'}-${effect.name}${wide ? '.exr' : '.png'}`;
}

async function saveFrame() {
  const beside = chosenInputs()[0] || (session.inputs[0] && session.inputs[0].name);
  const field = $('save-name');
  if (!field.value) field.value = suggestedName();
  if (!beside || !vektPreview.last) {
    $('saved').textContent = 'Nothing to save beside: the preview was given no input folder';
    return;
  }
  const response = await fetch('/api/save', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ beside, name: field.value, frameId: vektPreview.last.frameId }),
  });
  $('saved').textContent = response.ok ? `Saved ${(await response.json()).saved}`
    : `Not saved: ${await errorText(response)}`;
  vektPreview.saved = $('saved').textContent;
}

pageKeys.push(['S', 'Save the frame shown beside its input (Shift+S)', saveFrame]);
pageKeys.push(['K', 'Key the parameter moved last at this frame, or remove its key (Shift+K)', keyLastMoved]);

// Two kept settings, A and B, each with the command line that writes it, switched by a key.
const snapshots = { A: null, B: null, shown: null };

function keepSnapshot(slot) {
  if (!vektPreview.last) return;
  const last = vektPreview.last;
  snapshots[slot] = { state: { ...pageState(), settings: last.settings }, command: last.command };
  snapshots.shown = slot;
  showSnapshots();
}

function showSnapshot(slot) {
  if (!snapshots[slot]) return;
  snapshots.shown = slot;
  applyPageState(snapshots[slot].state);
  showSnapshots();
}

function switchSnapshot() {
  showSnapshot(snapshots.shown === 'A' ? 'B' : 'A');
}

function showSnapshots() {
  for (const slot of ['A', 'B']) {
    const kept = snapshots[slot];
    const field = $(`snapshot-${slot.toLowerCase()}`);
    field.value = kept ? kept.command : '';
    field.placeholder = `Nothing kept as ${slot} yet (Shift+${slot} keeps what is shown)`;
    $(`show-${slot.toLowerCase()}`).disabled = !kept;
    field.closest('.snapshot').classList.toggle('shown', kept !== null && snapshots.shown === slot);
  }
}

pageKeys.push(
  ['A', 'Keep what is shown as snapshot A (Shift+A)', () => keepSnapshot('A')],
  ['B', 'Keep what is shown as snapshot B (Shift+B)', () => keepSnapshot('B')],
  ['v', 'Switch between snapshots A and B', switchSnapshot],
);

function fillEffects() {
  const menu = $('effect');
  const groups = new Map();
  for (const e of session.effects) {
    const group = e.group.replaceAll('\\', ' / ') + (e.context !== 'filter' ? ` (${e.context}s)` : '');
    if (!groups.has(group)) groups.set(group, []);
    groups.get(group).push(e);
  }
  for (const [group, effects] of [...groups].sort(([a], [b]) => a.localeCompare(b))) {
    const optgroup = document.createElement('optgroup');
    optgroup.label = group;
    for (const e of effects.sort((a, b) => a.label.localeCompare(b.label))) {
      optgroup.append(new Option(e.label + (e.hidden ? ' (hidden)' : ''), e.name));
    }
    menu.append(optgroup);
  }
}

// What each control of the page does, besides the parameters' own.
function listenToControls() {
  $('effect').addEventListener('change', () => chooseEffect($('effect').value));
  for (const id of ['source', 'from', 'to']) {
    $(id).addEventListener('change', () => {
      showInputs();
      sourceShown = '';
      requestRender();
    });
  }
  for (const id of ['width', 'height']) $(id).addEventListener('change', requestRender);
  $('frame').addEventListener('input', () => {
    $('frame-number').value = String(frameNumber());
    sourceShown = '';
    requestRender();
  });
  // A field left (or Enter pressed) after a refused or unfinished value shows the accepted one.
  $('params').addEventListener('change', (event) => {
    const typed = event.target.matches('input[type=number], input[type=text]');
    if (typed && !vektPreview.busy && (vektPreview.error || event.target.value === '')) restoreAccepted();
  });
  $('reset').addEventListener('click', () => chooseEffect(effect.name));
  for (const slot of ['A', 'B']) {
    $(`keep-${slot.toLowerCase()}`).addEventListener('click', () => keepSnapshot(slot));
    $(`show-${slot.toLowerCase()}`).addEventListener('click', () => showSnapshot(slot));
  }
  showSnapshots();
  $('copy').addEventListener('click', async () => {
    $('command').select();
    try {
      await navigator.clipboard.writeText($('command').value);
    } catch {
      document.execCommand('copy');
    }
    $('copy').textContent = 'Copied';
    setTimeout(() => ($('copy').textContent = 'Copy'), 1200);
  });
  $('save').addEventListener('click', saveFrame);
  $('play').addEventListener('click', togglePlay);
}

async function start() {
  setUpViewer();
  setUpKeys();
  const response = await fetch('/api/session');
  if (!response.ok) {
    showError(await errorText(response));
    return;
  }
  session = await response.json();
  $('device').textContent = `OpenCL device: ${session.device}`;
  fillEffects();
  setUpDisplay(session.displays);
  for (const id of ['source', 'from', 'to']) fillInputMenu($(id));
  if (session.inputs.length > 1) $('to').selectedIndex = 1;
  listenToControls();
  // A link pasted into this page's address shows what it names.
  window.addEventListener('hashchange', showAddress);
  if (showAddress()) return;
  const wanted = session.inputs.length > 0 ? 'filter' : 'generator';
  const first = session.effects.find((e) => e.context === wanted && !e.hidden);
  if (first) {
    $('effect').value = first.name;
    chooseEffect(first.name);
  }
}

start();
