// What the OBS screen reads of OBS's own answers to "obs.request". OBS answers pass through the
// native side as they came; entries without the fields the screen shows are left out.
import { createStore, useStore } from 'zustand';
import { isRecord } from './guards';

export interface ObsScene {
  sceneName: string;
  sceneIndex?: number;
}

export interface ObsSceneItem {
  sceneItemId: number;
  sourceName: string;
  sceneItemEnabled: boolean;
}

const isScene = (value: unknown): value is ObsScene =>
  isRecord(value) && typeof value.sceneName === 'string' && (value.sceneIndex === undefined || typeof value.sceneIndex === 'number');

const isSceneItem = (value: unknown): value is ObsSceneItem =>
  isRecord(value) &&
  typeof value.sceneItemId === 'number' &&
  typeof value.sourceName === 'string' &&
  typeof value.sceneItemEnabled === 'boolean';

/**
 * The scenes of a "GetSceneList" answer in the order OBS's own scene list shows them, top first.
 * obs-websocket numbers the scenes from the bottom of that list (index 0 is the last one) and
 * sends them by that number, so the list is turned around.
 */
export function obsScenes(answer: unknown): ObsScene[] {
  const scenes = isRecord(answer) && Array.isArray(answer.scenes) ? answer.scenes.filter(isScene) : [];
  const numbered = scenes.every((scene) => scene.sceneIndex !== undefined);
  return numbered ? [...scenes].sort((a, b) => (b.sceneIndex ?? 0) - (a.sceneIndex ?? 0)) : scenes.reverse();
}

/** The scene items of a "GetSceneItemList" answer. */
export function obsSceneItems(answer: unknown): ObsSceneItem[] {
  return isRecord(answer) && Array.isArray(answer.sceneItems) ? answer.sceneItems.filter(isSceneItem) : [];
}

/** The OBS status publications that reached the page: how many so far, and the last one's state. */
export interface ObsPublications {
  count: number;
  state: string | null;
}

export const obsPublications = createStore<ObsPublications>()(() => ({ count: 0, state: null }));

/** Counts one "vornalith:obs" payload. */
export function noteObsPublication(payload: unknown): void {
  const state = isRecord(payload) && typeof payload.state === 'string' ? payload.state : null;
  obsPublications.setState((last) => ({ count: last.count + 1, state }));
}

export function useObsPublications(): ObsPublications {
  return useStore(obsPublications);
}
