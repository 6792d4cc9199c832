// What TikTok's push server sends, built and encoded with the library's own protobuf types (it
// re-exports tiktok-live-proto v3): WebcastPushFrame → ProtoMessageFetchResult → one
// BaseProtoMessage per Webcast message, each named by its method as TikTok names it.
import { library } from './library.mjs';

const {
  BaseProtoMessage, CommonMessageData, ControlAction, Gift, MessageCommonText, MessageType, ProtoMessageFetchResult,
  TextPiece, TextPieceUser, User, WebcastBarrageMessage, WebcastChatMessage, WebcastControlMessage, WebcastGiftMessage,
  WebcastLikeMessage, WebcastPushFrame, WebcastSocialMessage, WebcastSubNotifyMessage,
} = library;

export { ControlAction, MessageType };

// A message of a type with every field at its default, then the given ones.
function make(type, fields = {}) {
  return Object.assign(type.decode(new Uint8Array(0)), fields);
}

export function user({ id, nickname = '', displayId = '' }) {
  return make(User, { id, nickname, displayId });
}

function common(msgId, displayKey) {
  return make(CommonMessageData, { msgId, displayText: displayKey ? make(MessageCommonText, { key: displayKey }) : undefined });
}

export const chat = ({ msgId, from, content }) =>
  ({ type: WebcastChatMessage, method: 'WebcastChatMessage', data: make(WebcastChatMessage, { common: common(msgId), user: from, content }) });

export const gift = ({ msgId, from, name, type, diamondCount, repeatCount, repeatEnd = 0 }) => ({
  type: WebcastGiftMessage,
  method: 'WebcastGiftMessage',
  data: make(WebcastGiftMessage, {
    common: common(msgId), user: from, repeatCount, repeatEnd, giftId: '5655', gift: make(Gift, { id: '5655', name, type, diamondCount }),
  }),
});

export const like = ({ msgId, from, count }) =>
  ({ type: WebcastLikeMessage, method: 'WebcastLikeMessage', data: make(WebcastLikeMessage, { common: common(msgId), user: from, count, total: '1000' }) });

// Follows and shares are one message type; the library tells them apart by the display text's key.
export const social = ({ msgId, from, key }) =>
  ({ type: WebcastSocialMessage, method: 'WebcastSocialMessage', data: make(WebcastSocialMessage, { common: common(msgId, key), user: from }) });

export const subNotify = ({ msgId, from, messageType = MessageType.SUB_SUCCESS }) => ({
  type: WebcastSubNotifyMessage,
  method: 'WebcastSubNotifyMessage',
  data: make(WebcastSubNotifyMessage, { common: common(msgId), user: from, messageType, subMonth: '1' }),
});

// A super-fan join is a barrage notice whose text names the viewer in one of its pieces.
export const superFanJoin = ({ msgId, from }) => ({
  type: WebcastBarrageMessage,
  method: 'WebcastBarrageMessage',
  data: make(WebcastBarrageMessage, {
    common: common(msgId),
    content: make(MessageCommonText, {
      key: 'ttlive_superFan_commentNotif_superFanJoined',
      defaultPattern: '{0:user} se unió como superfán',
      pieces: [make(TextPiece, { type: 11, userValue: make(TextPieceUser, { user: from }) })],
    }),
  }),
});

export const control = ({ msgId, action }) =>
  ({ type: WebcastControlMessage, method: 'WebcastControlMessage', data: make(WebcastControlMessage, { common: common(msgId), action }) });

// One frame of the push server carrying the given messages.
export function frame(messages) {
  const result = make(ProtoMessageFetchResult, {
    cursor: '2',
    internalExt: 'loopback',
    needAck: false,
    messages: messages.map(({ type, method, data }) =>
      make(BaseProtoMessage, { method, msgId: data.common.msgId, payload: Buffer.from(type.encode(data).finish()) })),
  });
  const push = make(WebcastPushFrame, { payloadEncoding: 'pb', payloadType: 'msg', payload: Buffer.from(ProtoMessageFetchResult.encode(result).finish()) });
  return Buffer.from(WebcastPushFrame.encode(push).finish());
}
