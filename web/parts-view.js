// The wired parts on the page, drawn from the states the worker posts: an OLED on a canvas, an
// LCD's two lines in a box (lit or not), LEDs, a strip's colours, a servo's angle on a bar, and
// the inputs a person works: buttons (held while the mouse is down), pots as sliders, sensors'
// readings as number inputs. Inputs go to the worker as { type: 'part', id, action, ... }.
const OLED_LIT = [170, 220, 255]; // a lit pixel; a dark one is black

function el(tag, attrs = {}, text) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
  if (text !== undefined) e.textContent = text;
  return e;
}

// One part's drawing and inputs; update(change) takes what the worker posted for it.
function partCard(view, send) {
  const card = el('div', { class: 'part', id: `part-${view.id}`, 'data-type': view.type });
  card.append(el('h3', {}, `${view.id} `), el('output', { class: 'part-line' }));
  card.querySelector('h3').append(el('span', { class: 'quiet small' }, view.type));
  const drawers = [];
  if (view.frame) {
    const { width, height } = view.frame;
    const canvas = el('canvas', { class: 'oled', width, height });
    card.append(canvas);
    const ctx = canvas.getContext('2d');
    const image = ctx.createImageData(width, height);
    drawers.push((c) => {
      if (!c.pixels) return;
      c.pixels.forEach((p, i) => {
        const rgb = p ? OLED_LIT : [0, 0, 0];
        image.data.set([...rgb, 255], i * 4);
      });
      ctx.putImageData(image, 0, 0);
    });
  }
  if (view.text) {
    const box = el('pre', { class: 'lcd' });
    card.append(box);
    drawers.push((c) => {
      box.textContent = c.text.join('\n');
      box.dataset.backlight = c.state.backlight;
    });
  }
  if (view.type === 'led') {
    const lamp = el('span', { class: 'lamp', role: 'img', 'aria-label': 'LED' });
    card.append(lamp);
    drawers.push((c) => {
      lamp.dataset.on = c.state.on;
      lamp.style.opacity = c.state.on ? String(0.35 + 0.65 * c.state.duty) : '';
    });
  }
  if (view.type === 'ws2812') {
    const strip = el('div', { class: 'strip' });
    card.append(strip);
    drawers.push((c) => {
      const colours = c.state.colours;
      while (strip.children.length < colours.length) strip.append(el('span', { class: 'strip-pixel' }));
      colours.forEach((hex, i) => {
        const px = strip.children[i];
        px.dataset.colour = hex ?? 'none';
        px.style.background = hex ? shown(hex) : '';
      });
    });
  }
  if (view.type === 'servo') {
    const bar = el('meter', { class: 'angle', min: 0, max: 180, value: 0 });
    card.append(bar);
    drawers.push((c) => {
      bar.value = c.state.angle ?? 0;
      bar.dataset.angle = c.state.angle ?? '';
    });
  }
  view.controls.forEach((control, index) => {
    if (control.kind === 'press') {
      const button = el('button', { type: 'button', class: 'press' }, `press ${view.id}`);
      const down = (e) => {
        e.preventDefault();
        if (button.dataset.held === 'true') return;
        button.dataset.held = 'true';
        send({ type: 'part', id: view.id, action: 'press' });
      };
      const up = () => {
        if (button.dataset.held !== 'true') return;
        button.dataset.held = 'false';
        send({ type: 'part', id: view.id, action: 'release' });
      };
      button.addEventListener('pointerdown', down);
      button.addEventListener('pointerup', up);
      button.addEventListener('pointerleave', up);
      button.addEventListener('keydown', (e) => (e.key === ' ' || e.key === 'Enter') && down(e));
      button.addEventListener('keyup', (e) => (e.key === ' ' || e.key === 'Enter') && up());
      card.append(button);
      drawers.push((c) => (button.dataset.pressed = c.state.pressed));
      return;
    }
    const label = el('label', { class: 'value' }, `${control.name} `);
    const input = el('input', {
      type: control.slider ? 'range' : 'number', min: control.min, max: control.max,
      step: control.integer ? 1 : 'any', 'data-field': control.name,
    });
    input.addEventListener(control.slider ? 'input' : 'change', () => {
      send({ type: 'part', id: view.id, action: 'set', control: index, value: Number(input.value) });
    });
    label.append(input);
    card.append(label);
    // A reading the person is typing is left alone until they are done.
    drawers.push((c) => {
      const now = control.name in c.state ? c.state[control.name] : c.state.value;
      if (document.activeElement !== input && now !== undefined && now !== null) input.value = now;
    });
  });
  return {
    card,
    update(change) {
      card.querySelector('.part-line').textContent = change.line;
      for (const draw of drawers) draw(change);
    },
  };
}

// A dim colour ('#280000') scaled up to full brightness, so it shows on screen.
function shown(hex) {
  const c = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
  const max = Math.max(...c);
  return max ? `rgb(${c.map((v) => Math.round((v * 255) / max)).join(',')})` : '#000';
}

export class PartsView {
  constructor(root, send) {
    this.root = root;
    this.send = send;
    this.cards = new Map();
  }

  // The parts of a newly loaded board, drawn afresh.
  show(views) {
    this.root.replaceChildren();
    this.cards.clear();
    for (const view of views) {
      const card = partCard(view, this.send);
      this.cards.set(view.id, card);
      this.root.append(card.card);
    }
  }

  // What the worker posted: { id: { line, state, text?, pixels? } } for the parts that changed.
  update(changes = {}) {
    for (const [id, change] of Object.entries(changes)) this.cards.get(id)?.update(change);
  }
}
